/*
 * Parses the port-mode command-line options into PortOptions and checks each value before storing
 * it. The general parser calls ParsePortOption for each argument. It returns 1 when it took the
 * option and its value (advancing the index), 0 so the caller can try its own options, and -1 with
 * a message in error. Line settings go through Set_Property_Text, so the serial settings keep
 * their own representation. The constructor supplies the defaults.
 */
#include "cli/port_options.h"

#include <cerrno>
#include <cstdlib>

namespace tarn::cli {

namespace {

// Only plain decimal digits pass, so signs, blanks and empty text fail before strtoll. An overflow
// sets errno, and the value must lie in 1..max, so "0" is refused.
bool readCount(const std::string &text, long long max, long long &value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    value = std::strtoll(text.c_str(), nullptr, 10);
    return errno == 0 && value >= 1 && value <= max;
}

bool oneOf(const std::string &text, std::initializer_list<const char *> choices)
{
    for (const char *c : choices)
        if (text == c)
            return true;
    return false;
}

} // namespace

// Starts with no port name, 115200 baud and no flow control; the other line settings keep the
// values TComPortSettings starts with.
PortOptions::PortOptions()
{
    settings.Port.clear();
    settings.BaudRate = TBaudRate::br115200;
    Set_FlowControl(settings.FlowControl, TFlowControl::fcNone);
}

std::string PortUsageText()
{
    return "       tarnscript --port DEVICE [--baud N] [--data-bits 5|6|7|8] [--parity none|odd|even|mark|space]\n"
           "                  [--stop-bits 1|2] [--flow none|hardware|software] [--no-reply] [--timer MS]\n"
           "                  [--duration SECONDS] [--max-run-ms MS] [--log FILE] [--timestamps] [--quiet]\n"
           "                  [--allow-dll] FILE\n";
}

int ParsePortOption(const std::vector<std::string> &argv, size_t &i, PortOptions &options, std::string &error)
{
    const std::string &name = argv[i];
    static const std::initializer_list<const char *> withValue = {
        "--port", "--baud", "--data-bits", "--parity", "--stop-bits", "--flow",
        "--timer", "--duration", "--max-run-ms", "--log"};
    if (name == "--no-reply") {
        options.noReply = true;
        return 1;
    }
    if (name == "--timestamps") {
        options.timestamps = true;
        return 1;
    }
    // Any other argument returns 0 without touching i or error, so the caller can match it against
    // its own options.
    if (!oneOf(name, withValue))
        return 0;
    if (i + 1 >= argv.size()) {
        error = name + " needs a value";
        return -1;
    }
    // i is advanced here, so the caller's loop increment then moves past the value.
    const std::string &v = argv[++i];
    auto refuse = [&](const std::string &wanted) {
        error = name + " needs " + wanted + ", not '" + v + "'";
        return -1;
    };
    long long n = 0;
    TComPortSettings &s = options.settings;
    if (name == "--port") {
        if (v.empty())
            return refuse("a device path");
        options.device = v;
        s.Port = v;
    } else if (name == "--baud") {
        if (!readCount(v, 0x7FFFFFFF, n))
            return refuse("a positive rate");
        // A listed rate is that entry; any other rate is a custom one.
        if (!Set_Property_Text(s, TComProperty::cpBaudRate, v)) {
            // Set_Property_Text returned false for a rate it does not list. That rate is kept as a
            // custom one, which fits int32 because readCount capped it at 0x7FFFFFFF.
            s.BaudRate = TBaudRate::brCustom;
            s.CustomBaudRate = static_cast<std::int32_t>(n);
        }
    } else if (name == "--data-bits") {
        if (!oneOf(v, {"5", "6", "7", "8"}))
            return refuse("5, 6, 7 or 8");
        Set_Property_Text(s, TComProperty::cpDataBits, v);
    } else if (name == "--parity") {
        if (!oneOf(v, {"none", "odd", "even", "mark", "space"}))
            return refuse("none, odd, even, mark or space");
        Set_Property_Text(s, TComProperty::cpParity, v);
    } else if (name == "--stop-bits") {
        // 1.5 stop bits cannot be set on this platform.
        if (!oneOf(v, {"1", "2"}))
            return refuse("1 or 2");
        Set_Property_Text(s, TComProperty::cpStopBits, v);
    } else if (name == "--flow") {
        if (!oneOf(v, {"none", "hardware", "software"}))
            return refuse("none, hardware or software");
        Set_Property_Text(s, TComProperty::cpFlowControl, v);
    } else if (name == "--timer") {
        if (!readCount(v, 1000000, n))
            return refuse("a period of 1 to 1000000 ms");
        options.timerMs = static_cast<int>(n);
    } else if (name == "--duration") {
        char *end = nullptr;
        const double seconds = std::strtod(v.c_str(), &end);
        // The negated comparison also rejects NaN. The 1e9 s cap keeps the product in milliseconds
        // well within long long.
        if (v.empty() || *end != '\0' || !(seconds > 0) || seconds > 1e9)
            return refuse("a positive number of seconds");
        // Rounded to the nearest millisecond: 1.5 s gives 1500. 0.0004 s gives 0.9, truncated to
        // 0, then raised to 1 so a positive duration never turns into 0, which means "until a
        // signal".
        options.durationMs = static_cast<long long>(seconds * 1000 + 0.5);
        if (options.durationMs < 1)
            options.durationMs = 1;
    } else if (name == "--max-run-ms") {
        if (!readCount(v, 0x7FFFFFFF, n))
            return refuse("a positive number of ms");
        options.maxRunMs = static_cast<int>(n);
    } else if (name == "--log") {
        if (v.empty())
            return refuse("a file name");
        options.logFile = v;
    }
    return 1;
}

} // namespace tarn::cli
