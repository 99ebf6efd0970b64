/*
 * Turns the argument list into the extra ports and language the program starts with, or ends the
 * process for help, version and bad input. QCommandLineParser checks the options, while the extra
 * ports are gathered separately by Extra_Ports_From from the raw arguments and the environment
 * value.
 */
#include "app/command_line.h"

#include "i18n/language.h"
#include "serial/port_enumeration.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace tarn {

TCommandLine Parse_Command_Line(const QStringList &arguments, const QString &extraPortsEnv) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tarnwick, the programmable serial port debugging tool."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("extra-port"),
                      QStringLiteral("Lists the device <path> among the ports (repeatable)."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("lang"),
                      QStringLiteral("The window's language: en or zh (also TARNWICK_LANG)."),
                      QStringLiteral("en|zh")});
    // parse rather than process, so the messages and exit codes written here are the ones the user
    // sees.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "tarnwick: %s\n\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        std::exit(1);
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        std::exit(0);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("tarnwick %s\n", qPrintable(QCoreApplication::applicationVersion()));
        std::exit(0);
    }
    TCommandLine result;
    result.language = parser.value(QStringLiteral("lang"));
    TUiLanguage unused;
    // Parse_Language serves only as a check here; result.language keeps the text as typed, and an
    // empty value skips the check.
    if (!result.language.isEmpty() && !Parse_Language(result.language, unused)) {
        std::fprintf(stderr, "tarnwick: unknown language '%s' (use en or zh)\n", qPrintable(result.language));
        std::exit(1);
    }
    // The raw argument list goes in again, not the parser's values.
    result.extraPorts = Extra_Ports_From(arguments, extraPortsEnv);
    return result;
}

} // namespace tarn
