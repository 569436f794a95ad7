// Existence tests the runs share: a file is anything but a folder.
#pragma once

#include <windows.h>

#include <string>

#include "win32/wide_text.h"

namespace tarnwick {

// Anything by that name, file or folder.
inline bool pathExists(const std::string& path) {
    return GetFileAttributesW(win32::wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win32::wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

inline bool folderExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win32::wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace tarnwick
