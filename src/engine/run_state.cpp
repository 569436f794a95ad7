/*
 * Fills the placeholder folders from the run state and the system's own directories, and picks the
 * product's registry root by its scope.
 */
#include "engine/run_state.h"
#include "win32/wide_text.h"

#include <windows.h>

namespace tarnwick {

TPlaceholderFolders placeholderFolders(const TRunState& state) {
    wchar_t buffer[512];
    TPlaceholderFolders folders{state.destinationFolder, state.programFilesFolder, {}, {}, state.localAppDataFolder};
    UINT n = GetSystemDirectoryW(buffer, 512);
    // n is 0 on failure and 512 or more when the buffer was too small; either case leaves
    // systemDir empty.
    if (n > 0 && n < 512) folders.systemDir = win32::narrow(std::wstring_view(buffer, n));
    n = GetWindowsDirectoryW(buffer, 512);
    if (n > 0 && n < 512) folders.windowsDir = win32::narrow(std::wstring_view(buffer, n));
    return folders;
}

HKEY productRoot(const TRunState& s) { return s.scope == TProductScope::user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

} // namespace tarnwick
