// tarnscript: see runner.h.
#include "cli/port_responder.h"
#include "cli/runner.h"
#include "cli/termination_signals.h"

#include <QCoreApplication>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    tarn::cli::RunnerOptions options;
    std::string error;
    if (!tarn::cli::ParseArguments(args, options, error)) {
        std::cerr << "tarnscript: " << error << '\n' << tarn::cli::UsageText();
        return tarn::cli::kExitUsage;
    }
    if (options.help || options.version) {
        std::cout << (options.help ? tarn::cli::UsageText() : tarn::cli::VersionText());
        return tarn::cli::kExitOk;
    }
    try {
        if (!options.port.device.empty()) {
            // Signals wait until the port mode takes them, so that one during start-up still
            // ends with the summary.
            tarn::cli::TTerminationSignals::HoldUntilHandled();
            // The port and its timers need an event loop; no display is involved.
            QCoreApplication app(argc, argv);
            return tarn::cli::RunPortMode(options, std::cout, std::cerr);
        }
        return tarn::cli::RunScript(options, std::cout, std::cerr, std::cin);
    } catch (const std::exception &e) {
        std::cerr << "tarnscript: " << e.what() << '\n';
        return tarn::cli::kExitUsage;
    }
}
