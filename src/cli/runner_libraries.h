#pragma once
// The libraries of the runner's scripter, as the window has them: the system library loaded
// by every scripter, "qrvmTBytes" and "uHEXFunction" loaded as defaults, and where To_Log
// lines go.
#include "cli/headless_machine.h"

namespace tarn {
class TatCustomScripter;
}

namespace tarn::cli {

// Registers the program's libraries in the process-wide list (once).
void RegisterRunnerLibraries();
// Loads the program libraries into the scripter and sends log lines to the runner's output.
void SetUpRunnerScripter(TatCustomScripter &scripter, HeadlessIo &io);
// Detaches the program libraries from the runner's output again.
void TearDownRunnerScripter();

} // namespace tarn::cli
