/*
 * Reads and writes the [ComPort] section of a small INI-style settings file. Read_Ini_Section and
 * Replace_Ini_Section scan the text line by line, matching section names without regard to ASCII
 * case. Format_ComSettings and Parse_ComSettings turn settings into that section's text and back
 * through the entry texts of the settings combos. Store_Ini_Section rewrites the whole file with
 * only that section replaced. The path functions choose between the program directory and the user
 * configuration directory for storing and loading.
 */
#include "serial/com_settings_file.h"

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace tarn {

namespace fs = std::filesystem;

namespace {

constexpr const char *kSection = "ComPort";

// A string of blanks only yields an empty view.
std::string_view Trim(std::string_view s) {
    const char *blanks = " \t\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// Only ASCII letters are lowered; other bytes pass through.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

// The keys of a section, lower-cased; the first occurrence of a key wins.
std::map<std::string, std::string> Read_Ini_Section(std::string_view text, std::string_view section) {
    std::map<std::string, std::string> keys;
    bool inSection = false;
    size_t pos = 0;
    // The <= lets a last line without a newline still be read; find then gives npos, clamped to
    // the size, and pos moves past the end to stop.
    while (pos <= text.size()) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // A header without ']' takes the rest of the line as its name, so "[ComPort" still
            // matches.
            const auto name = Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            inSection = Same_Text_IgnoreCase(name, section);
            continue;
        }
        const auto eq = line.find('=');
        // Lines before any header, or without '=', are ignored.
        if (!inSection || eq == std::string_view::npos)
            continue;
        std::string_view value = Trim(line.substr(eq + 1));
        // One pair of matching quotes is stripped: 'COM3' gives COM3, while a lone quote stays.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The key is trimmed before lowering, so "Port = COM3" is stored under "port".
        keys.emplace(Lower(Trim(line.substr(0, eq))), std::string(value));
    }
    return keys;
}

std::string Replace_Ini_Section(std::string_view text, std::string_view section, std::string_view body) {
    // Lines of the text, the section's own (header to the next header) left out.
    std::string out;
    bool inSection = false, replaced = false;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        // raw keeps its newline so untouched lines are copied byte for byte, CR included.
        const std::string_view raw = text.substr(pos, std::min(end + 1, text.size()) - pos);
        const std::string_view line = Trim(raw);
        pos = end + 1;
        if (!line.empty() && line.front() == '[') {
            const auto close = line.find(']');
            const auto name = Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            inSection = Same_Text_IgnoreCase(name, section);
            // The body replaces the first matching section; any later section of the same name is
            // dropped without a second body.
            if (inSection && !replaced) {
                out += body;
                replaced = true;
            }
        }
        if (!inSection) {
            out += raw;
            // raw is never empty here since pos < size; a last line lacking a newline gets one.
            if (raw.back() != '\n')
                out += '\n';
        }
    }
    // With no such section, the body is appended after a separating newline.
    if (!replaced) {
        if (!out.empty() && out.back() != '\n')
            out += '\n';
        out += body;
    }
    return out;
}

std::string Read_Ini_File(const fs::path &file) {
    // A missing or unreadable file yields empty text, which Replace_Ini_Section turns into the
    // body alone.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    return text.str();
}

namespace {

bool Writable_Dir(const fs::path &dir) {
    std::error_code ec;
    // access checks write permission for the process's real user.
    return !dir.empty() && fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}

} // namespace

std::string Format_ComSettings(const TComPortSettings &s) {
    std::ostringstream out;
    out << '[' << kSection << "]\n";
    out << "Port=" << s.Port << '\n';
    out << "BaudRate=" << Property_Text(s, TComProperty::cpBaudRate) << '\n';
    // CustomBaudRate is written only when BaudRate is "Custom".
    if (s.BaudRate == TBaudRate::brCustom)
        out << "CustomBaudRate=" << s.CustomBaudRate << '\n';
    out << "StopBits=" << Property_Text(s, TComProperty::cpStopBits) << '\n';
    out << "DataBits=" << Property_Text(s, TComProperty::cpDataBits) << '\n';
    out << "Parity=" << Property_Text(s, TComProperty::cpParity) << '\n';
    out << "FlowControl=" << Property_Text(s, TComProperty::cpFlowControl) << '\n';
    return out.str();
}

void Parse_ComSettings(std::string_view iniText, TComPortSettings &s) {
    const auto keys = Read_Ini_Section(iniText, kSection);
    // Null when the key is absent; absent keys keep the current values.
    auto value = [&](const char *key) -> const std::string * {
        const auto it = keys.find(key);
        return it == keys.end() ? nullptr : &it->second;
    };
    // Unmatched texts fall back to these rather than keeping the old value.
    struct Rule {
        const char *key;
        TComProperty property;
        const char *fallback;
    };
    // Matching uses Set_Property_Text, not the input variant, so "BaudRate=250000" is not an entry
    // and falls back to 9600.
    static const Rule rules[] = {
        {"baudrate", TComProperty::cpBaudRate, "9600"},
        {"stopbits", TComProperty::cpStopBits, "1"},
        {"databits", TComProperty::cpDataBits, "8"},
        {"parity", TComProperty::cpParity, "None"},
        {"flowcontrol", TComProperty::cpFlowControl, "Custom"},
    };
    // The port name is taken as written.
    if (const auto *port = value("port"))
        s.Port = *port;
    for (const Rule &r : rules)
        if (const auto *text = value(r.key))
            if (!Set_Property_Text(s, r.property, *text))
                Set_Property_Text(s, r.property, r.fallback);
    // A custom rate missing or not wholly numeric becomes 9600.
    if (s.BaudRate == TBaudRate::brCustom) {
        std::int32_t rate = 9600;
        if (const auto *text = value("custombaudrate")) {
            std::int32_t parsed = 0;
            const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), parsed);
            if (ec == std::errc() && ptr == text->data() + text->size())
                rate = parsed;
        }
        s.CustomBaudRate = rate;
    }
}

bool Store_Ini_Section(const fs::path &file, std::string_view section, std::string_view body) {
    // Other sections of the file (the window's remembered state) are kept as they are.
    const std::string text = Replace_Ini_Section(Read_Ini_File(file), section, body);
    std::error_code ec;
    // Errors creating directories are ignored; the open that follows reports the failure.
    if (file.has_parent_path())
        fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << text;
    out.close();
    // Checked after close so a failed flush also reports false.
    return static_cast<bool>(out);
}

bool Store_ComSettings_File(const fs::path &file, const TComPortSettings &settings) {
    return Store_Ini_Section(file, kSection, Format_ComSettings(settings));
}

bool Load_ComSettings_File(const fs::path &file, TComPortSettings &settings) {
    std::ifstream in(file, std::ios::binary);
    // A missing file returns false and leaves the settings unchanged.
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    // bad() reports a read error partway through.
    if (in.bad())
        return false;
    Parse_ComSettings(text.str(), settings);
    return true;
}

fs::path ComSettings_StorePath(const fs::path &programDir, const fs::path &userConfigDir) {
    // The program directory is used when writable or when there is no user directory; otherwise
    // the file goes under userConfigDir.
    if (Writable_Dir(programDir) || userConfigDir.empty())
        return programDir / kComSettingsFileName;
    return userConfigDir / kComSettingsFileName;
}

fs::path ComSettings_LoadPath(const fs::path &programDir, const fs::path &userConfigDir) {
    std::error_code ec;
    const fs::path preferred = ComSettings_StorePath(programDir, userConfigDir);
    // The store path wins, then a file in the program directory; an empty path means neither
    // exists.
    if (fs::exists(preferred, ec))
        return preferred;
    const fs::path shipped = programDir / kComSettingsFileName;
    if (fs::exists(shipped, ec))
        return shipped;
    return {};
}

} // namespace tarn
