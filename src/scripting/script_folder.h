#pragma once
// Where script files live by default: the folder "Script" below the program's folder, and
// the name the save dialog proposes.
#include <string>

namespace tarn {

inline constexpr const char *kScriptFolderName = "Script";
// No extension: the dialogs add none to a name typed without one.
inline constexpr const char *kProposedScriptName = "Script_Tarnco";

// programFolder + "Script"; a missing separator between the two is supplied.
std::string scriptFolder(const std::string &programFolder);

// The folder the script dialogs start in: the "Script" folder when it exists as a folder,
// else "" and the dialog picks one itself. The folder is never created.
std::string scriptDialogFolder(const std::string &programFolder);

} // namespace tarn
