// Folder placeholders at the start of a package path or value: "[INSTALLDIR]", "[PROGRAMFILES]",
// "[SYSTEMDIR]", "[WINDIR]" and "[LOCALAPPDATA]" (the user's local application data, where a
// per-user product goes). A pure function of the text and the folders, so the setup program
// passes its live folders and tests pass fake ones.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The placeholders in the order setup tests them (the first that matches wins); the packager
// checks manifests against the same list. "[LOCALAPPDATA]" came later and is last, so what the
// first four match is what it always was.
inline constexpr const char* kPlaceholders[] = {"[INSTALLDIR]", "[PROGRAMFILES]", "[SYSTEMDIR]", "[WINDIR]",
                                                "[LOCALAPPDATA]"};

// Each folder without a trailing backslash.
struct TPlaceholderFolders {
    std::string installDir;      // the destination folder
    std::string programFilesDir; // the Program Files folder
    std::string systemDir;       // the Windows system directory
    std::string windowsDir;      // the Windows directory
    std::string localAppDataDir =
        {}; // the user's %LOCALAPPDATA% (CSIDL_LOCAL_APPDATA); = {}: older initialisers stay whole
};

// Replaces one placeholder at the very start of text (letter case ignored) by its folder, directly
// followed by the rest of the text; any other text comes back unchanged. The result is never cut.
std::string ExpandPlaceholders(std::string_view text, const TPlaceholderFolders& folders);

} // namespace tarnwick
