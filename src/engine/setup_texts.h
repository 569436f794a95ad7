// Texts of setup that are spelled as they stand on purpose. Users, their support scripts, tests
// and the documentation match them exactly, so their misspellings ("currupted", "compleated",
// "Coping", "folowing", "registery", "compleatly", "Unistallation", "unaccessible") are part of
// the program's behaviour: do not correct them.
#pragma once

namespace tarnwick::texts {

inline constexpr const char* kPackageBroken = "The package file is currupted!!!";
inline constexpr const char* kDataBroken = "The data file is currupted!!!";
inline constexpr const char* kNoTemporaryFolder =
    "Can't access temporary directory!!!\nIf you don't have permissions to work with registery please ask your "
    "administrator!";
inline constexpr const char* kNotCompleted = "Installation is not compleated!";
inline constexpr const char* kCopyingFiles = "Coping files...";
inline constexpr const char* kDestinationIntroduction = "Setup will install %s in the folowing folder.";
// "The file '<path>" + kCannotBeRemoved
inline constexpr const char* kCannotBeRemoved = "' is unaccessible and can't be removed. ";
inline constexpr const wchar_t* kUninstallQuestion =
    L"Are you sure you want to compleatly remove the selected application and all of its components?";
inline constexpr const wchar_t* kUninstallQuestionTitle = L"Confirm Application Unistallation";

} // namespace tarnwick::texts
