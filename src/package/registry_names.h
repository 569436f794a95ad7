// The registry keys and values that setup, the uninstaller and the packager all know by name: the
// product's uninstall entry (the list of installed programs) and setup's own product key with the
// user's answers. Written by setup and by the package's records, read back by an upgrade and by
// the packager's inspect, removed by the uninstaller.
#pragma once

namespace tarnwick {

// Under HKEY_LOCAL_MACHINE; the entry's key is named after the product.
inline constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The uninstall entry's values. Setup writes the first three itself; the others come with the
// package's registry records.
namespace uninstall_value {
inline constexpr const char* kDisplayName = "DisplayName";
inline constexpr const char* kUninstallString = "UninstallString";
inline constexpr const char* kQuietUninstallString = "QuietUninstallString";
inline constexpr const char* kDisplayVersion = "DisplayVersion";
inline constexpr const char* kPublisher = "Publisher";
inline constexpr const char* kDisplayIcon = "DisplayIcon";
inline constexpr const char* kInstallLocation = "InstallLocation";
inline constexpr const char* kEstimatedSize = "EstimatedSize";
inline constexpr const char* kUrlInfoAbout = "URLInfoAbout";
inline constexpr const char* kHelpLink = "HelpLink";
inline constexpr const char* kNoModify = "NoModify";
inline constexpr const char* kNoRepair = "NoRepair";
} // namespace uninstall_value

// Setup's product key (SOFTWARE\<publisher>\<product>): the wizard's answers, offered again by the
// next installation, and whether the installation made the program folder ("1") or found it.
namespace answer_value {
inline constexpr const char* kCompany = "Company";
inline constexpr const char* kName = "Name";
inline constexpr const char* kProgramFolder = "Program Folder";
inline constexpr const char* kProgramFolderCreated = "Program Folder Created";
} // namespace answer_value

} // namespace tarnwick
