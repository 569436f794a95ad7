#include "app/temporary_folder.h"

#include <windows.h>

#include "app/setup_rules.h"
#include "engine/access_lists.h"
#include "engine/file_checks.h"
#include "engine/folder_creation.h"
#include "package/setup_folder_names.h"
#include "win32/wide_text.h"

namespace tarnwick {

using win32::narrow;
using win32::wide;

std::string createPrivateTemporaryFolder(const std::string& base, const std::function<int()>& draw) {
    if (!createFolderWithParents(base)) return {};
    // A base crowded with such folders gives up after a bounded number of draws rather than spin.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string folder = temporaryFolderName(base, draw());
        // Only this account, the Administrators and SYSTEM may look in: setup runs elevated, and
        // what it deciphers and extracts here goes into Program Files.
        if (createPrivateFolder(folder)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

namespace {

constexpr ULONGLONG kLeftFolderGrace = 10ull * 60 * 10000000; // ten minutes in 100 ns units

ULONGLONG asNumber(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Calls visit(name, isFolder) for each entry of folder that is no link.
template <class Visit>
void forEachEntry(const std::string& folder, Visit visit) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = narrow(found.cFileName);
        if (name == "." || name == ".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
        visit(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Items keep the attributes they had in the archive, read-only among them.
bool deleteOurFile(const std::string& path) {
    SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(wide(path).c_str()) != 0;
}

} // namespace

std::vector<std::string> sweepLeftTemporaryFolders(const std::string& base) {
    std::vector<std::string> candidates;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(base + "\\" + kTemporaryFolderPrefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {};
    do {
        const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // A folder changed lately may belong to a setup that is starting and holds nothing yet.
        const bool settled = asNumber(now) > asNumber(found.ftLastWriteTime) + kLeftFolderGrace;
        const std::string name = narrow(found.cFileName);
        if (folder && !link && settled && isLeftTemporaryFolderName(name)) candidates.push_back(base + "\\" + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);

    std::vector<std::string> removed;
    for (const std::string& folder : candidates) {
        const std::string package = folder + "\\" + kDecipheredPackageName;
        if (pathExists(package) && !deleteOurFile(package)) continue;
        forEachEntry(folder, [&](const std::string& name, bool isFolder) {
            const std::string path = folder + "\\" + name;
            if (!isFolder && isLeftTemporaryFile(name)) {
                deleteOurFile(path);
            } else if (isFolder && isLeftItemFolderName(name)) {
                forEachEntry(path, [&](const std::string& item, bool itemIsFolder) {
                    if (!itemIsFolder && isLeftItemFileName(item)) deleteOurFile(path + "\\" + item);
                });
                RemoveDirectoryW(wide(path).c_str());
            }
        });
        if (RemoveDirectoryW(wide(folder).c_str())) removed.push_back(folder);
    }
    return removed;
}

} // namespace tarnwick
