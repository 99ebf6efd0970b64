#pragma once
// The options of tarnscript's port mode: a device to answer on, its line settings, and what
// runs and what is printed.
//   tarnscript --port DEVICE [--baud N] [--data-bits 5|6|7|8] [--parity none|odd|even|mark|space]
//              [--stop-bits 1|2] [--flow none|hardware|software] [--no-reply] [--timer MS]
//              [--duration SECONDS] [--max-run-ms MS] [--log FILE] [--timestamps] [--quiet] FILE
#include "serial/com_settings.h"

#include <string>
#include <vector>

namespace tarn::cli {

struct PortOptions {
    std::string device;          // empty: not the port mode
    TComPortSettings settings;   // 115200 8N1 without flow control unless told otherwise
    bool noReply = false;        // only listen
    int timerMs = 0;             // 0: no Timer_Function
    long long durationMs = 0;    // 0: until a signal or the loss of the port
    int maxRunMs = 2000;         // a run lasting longer is stopped by the engine's stop request
    std::string logFile;
    bool timestamps = false;

    PortOptions();
};

// Takes argv[i] and its value when argv[i] is a port option, advancing i past the value.
// Returns 1 when taken, 0 when argv[i] is no port option, -1 with the reason in error.
int ParsePortOption(const std::vector<std::string> &argv, size_t &i, PortOptions &options, std::string &error);

// The usage lines of the port mode.
std::string PortUsageText();

} // namespace tarn::cli
