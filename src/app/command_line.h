#pragma once
// tarnwick's command line: --extra-port PATH (repeatable), --lang en|zh, --help, --version.
#include <QString>
#include <QStringList>

namespace tarn {

struct TCommandLine {
    QStringList extraPorts;  // from --extra-port and TARNWICK_EXTRA_PORTS
    QString language;        // --lang as given; empty when absent
};

// Reads the application's arguments. --help and --version print to standard output and
// exit 0; an unknown option or a bad --lang prints the reason and the usage to standard
// error and exits 1.
TCommandLine Parse_Command_Line(const QStringList &arguments, const QString &extraPortsEnv);

} // namespace tarn
