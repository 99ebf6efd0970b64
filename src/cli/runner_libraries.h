#pragma once
// The surroundings of the runner's scripter, as the window has them: the system library and
// the program libraries registered, the headless machine as the machine class, and where
// To_Log lines, plotted points (PLOT lines) and the script's own port writes go.
#include "cli/headless_machine.h"

namespace tarn::cli {

// While it lives: the headless machine printing to `io` is the process-wide machine class
// and the runner's program host takes the libraries' To_Log lines and plotted points (printed
// to io.out, points as "PLOT <series> <value>") and port writes (io.writePort, or a failed
// write when there is none). Both are put back when
// it goes. `io` must outlive it.
class TRunnerEnvironment {
public:
    explicit TRunnerEnvironment(HeadlessIo &io);
    ~TRunnerEnvironment();
    TRunnerEnvironment(const TRunnerEnvironment &) = delete;
    TRunnerEnvironment &operator=(const TRunnerEnvironment &) = delete;
};

} // namespace tarn::cli
