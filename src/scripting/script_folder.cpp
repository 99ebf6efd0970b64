/*
 * Builds the default script folder path from the program's folder and checks that it exists before
 * the dialogs start in it.
 */
#include "scripting/script_folder.h"

#include <filesystem>
#include <system_error>

namespace tarn {

std::string scriptFolder(const std::string &programFolder) {
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + kScriptFolderName;
}

std::string scriptDialogFolder(const std::string &programFolder) {
    std::string folder = scriptFolder(programFolder);
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path give "" instead of throwing.
    return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

} // namespace tarn
