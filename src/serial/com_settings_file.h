#pragma once
// ComPort.ini: the port's basic settings as an INI file with one section [ComPort].
// Keys are written in a fixed order and read without regard to case; a missing key keeps
// the current value and a text that names no entry falls back to a safe default.
#include "serial/com_settings.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tarn {

inline constexpr const char *kComSettingsFileName = "ComPort.ini";

std::string Format_ComSettings(const TComPortSettings &settings);
void Parse_ComSettings(std::string_view iniText, TComPortSettings &settings);

// The whole text of an INI file; empty when it cannot be read.
std::string Read_Ini_File(const std::filesystem::path &file);
// The keys of `section` (lower-cased) and their values (outer quotes removed).
std::map<std::string, std::string> Read_Ini_Section(std::string_view text, std::string_view section);
// The text with `section` replaced by `body` (header included), or `body` added at the end.
std::string Replace_Ini_Section(std::string_view text, std::string_view section, std::string_view body);
// Replaces one section of an INI file, keeping the others.
bool Store_Ini_Section(const std::filesystem::path &file, std::string_view section, std::string_view body);

// Both report success; the window ignores failures, tests look at them.
bool Store_ComSettings_File(const std::filesystem::path &file, const TComPortSettings &settings);
bool Load_ComSettings_File(const std::filesystem::path &file, TComPortSettings &settings);

// Where ComPort.ini lives: the program folder when it can be written, otherwise the user's
// configuration folder (an installed program's folder belongs to root).
std::filesystem::path ComSettings_StorePath(const std::filesystem::path &programDir,
                                            const std::filesystem::path &userConfigDir);
// The file to read: the one Store would write if it exists, else one shipped in the
// program folder, else an empty path.
std::filesystem::path ComSettings_LoadPath(const std::filesystem::path &programDir,
                                           const std::filesystem::path &userConfigDir);

} // namespace tarn
