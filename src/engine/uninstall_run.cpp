#include "engine/uninstall_run.h"

#include "engine/file_checks.h"
#include "engine/program_folder_rules.h"
#include "engine/registry_entries.h"
#include "engine/system_error.h"
#include "engine/transaction.h"
#include "package/registry_names.h"
#include "package/registry_roots.h"
#include "package/setup_folder_names.h"
#include "win32/wide_text.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace tarnwick {

using win32::narrow;
using win32::wide;
namespace {

// A record cut short by the end of the package is never acted on: a truncated path could name
// another file.
void removeFiles(TPackageReader& package, std::int32_t count, TRunHost& host, const TPlaceholderFolders& folders,
                 std::vector<std::string>& folderList, std::vector<std::string>& inUse, TTransaction& transaction) {
    for (std::int32_t i = 0; i < count; ++i) {
        const TFileRecord record = package.ReadFileRecord();
        if (package.IsShort()) return;
        const std::string path = ExpandPlaceholders(record.path, folders);
        if (record.type == frFolder) {
            if (!path.empty() && folderExists(path)) folderList.push_back(path);
        } else if (record.type == frFile) {
            if (record.itemNumber != kUntrackedItem) {
                bool there = false;
                if (transaction.RemoveFile(path, &there)) {
                    if (there) host.Log("File removed: " + path);
                } else if (const DWORD error = GetLastError(); !transaction.Failed()) {
                    // A running program, or a file another program holds: it stays, and the user
                    // is told which; Windows removes it when it next starts.
                    host.Log(withSystemError("File not removed: " + path, error));
                    inUse.push_back(path);
                }
            }
            host.StepProgress();
        }
    }
}

// The uninstall entry, then the product key and the publisher key; returns what the product key
// said about the program folder.
struct TSavedProgramFolder {
    std::string name;
    bool created = false;
};

// The root's name for the log: the registry object's root is always the product's root here.
std::string rootNameOf(const TRegistryAccess& registry) {
    return std::string(registryRootName(registry.Root() == HKEY_CURRENT_USER ? kRootCurrentUser : kRootLocalMachine));
}

// Deletes a value of the open key and logs it when it was there.
void deleteLoggedValue(TRegistryAccess& registry, TRunHost& host, const std::string& key, const std::string& name) {
    if (registry.DeleteValue(name))
        host.Log("Registry value removed: " + rootNameOf(registry) + "\\" + key + "\\" + name);
    else if (registry.LastError != ERROR_FILE_NOT_FOUND)
        host.Log(withSystemError("Registry value not removed: " + rootNameOf(registry) + "\\" + key + "\\" + name,
                                 static_cast<DWORD>(registry.LastError)));
}

void deleteLoggedKey(TRegistryAccess& registry, TRunHost& host, const std::string& parent, const std::string& name) {
    if (registry.DeleteKey(name))
        host.Log("Registry key removed: " + rootNameOf(registry) + "\\" + parent + "\\" + name);
}

void removeUninstallEntry(TRegistryAccess& registry, TRunHost& host, const TRunState& state) {
    registry.SetRoot(productRoot(state));
    if (!registry.OpenKey(kUninstallKey)) return;
    const std::string entry = std::string(kUninstallKey) + "\\" + state.productName;
    if (registry.OpenKey(entry)) {
        deleteLoggedValue(registry, host, entry, uninstall_value::kDisplayName);
        deleteLoggedValue(registry, host, entry, uninstall_value::kUninstallString);
        deleteLoggedValue(registry, host, entry, uninstall_value::kQuietUninstallString);
    }
    registry.OpenKey(kUninstallKey);
    deleteLoggedKey(registry, host, kUninstallKey, state.productName);
}

TSavedProgramFolder removeProductKey(TRegistryAccess& registry, TRunHost& host, const TRunState& state) {
    TSavedProgramFolder saved;
    if (!registry.OpenKey("SOFTWARE")) return saved;
    const std::string publisherKey = "SOFTWARE\\" + state.publisherName;
    if (registry.OpenKey(publisherKey)) {
        const std::string productKey = productKeyPath(state);
        if (registry.OpenKey(productKey)) {
            deleteLoggedValue(registry, host, productKey, answer_value::kCompany);
            deleteLoggedValue(registry, host, productKey, answer_value::kName);
            saved.name = registry.ReadString(answer_value::kProgramFolder);
            deleteLoggedValue(registry, host, productKey, answer_value::kProgramFolder);
            saved.created = registry.ReadString(kProgramFolderCreatedValue) == "1";
            deleteLoggedValue(registry, host, productKey, kProgramFolderCreatedValue);
        }
        registry.OpenKey(publisherKey);
        deleteLoggedKey(registry, host, publisherKey, state.productName);
    }
    // Refused by the platform while other products of the publisher remain.
    registry.OpenKey("SOFTWARE");
    deleteLoggedKey(registry, host, "SOFTWARE", state.publisherName);
    return saved;
}

// Removes the program folder when the installation created it for this product. Otherwise the
// folder is shared, or the name leads somewhere it must not: only the shortcut files this product
// put there go, and the folder itself only if that leaves it empty.
void removeProgramFolder(TRunHost& host, const TRunState& state, const TSavedProgramFolder& saved,
                         const std::vector<TShortcutRecord>& shortcuts, TTransaction& transaction) {
    if (state.programsMenuFolder.empty()) return;
    const std::string name = saved.name.empty() ? state.programFolderName : saved.name;
    const TProgramFolderPlacement placement = classifyProgramFolder(name);
    if (placement == TProgramFolderPlacement::Outside) return;
    const std::string folder =
        placement == TProgramFolderPlacement::Root ? state.programsMenuFolder : state.programsMenuFolder + "\\" + name;
    if (placement == TProgramFolderPlacement::Inside && saved.created) {
        EmptyFolder(folder, transaction);
        if (transaction.RemoveFolder(folder) && !folderExists(folder))
            host.Log("Program folder removed with its shortcuts: " + folder);
        return;
    }
    const auto removeLink = [&](const std::string& linkName) {
        const std::string link = folder + "\\" + linkName + ".lnk";
        if (pathExists(link) && transaction.RemoveFile(link)) host.Log("Shortcut removed: " + link);
    };
    if (isPlainFileName(state.productName)) removeLink(state.productName);
    for (const TShortcutRecord& shortcut : shortcuts)
        if (isPlainFileName(shortcut.shortcutName)) removeLink(shortcut.shortcutName);
    // Journaled even while it holds other programs' shortcuts: the removal is tried again when
    // the moved-aside links are gone, and succeeds only if nothing else is left.
    if (placement == TProgramFolderPlacement::Inside && transaction.RemoveFolder(folder) && !folderExists(folder))
        host.Log("Program folder removed: " + folder);
}

} // namespace

void EmptyFolder(const std::string& path, TTransaction& transaction) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(wide((path + "\\*")).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::pair<std::string, DWORD>> entries;
    do {
        const std::string name = narrow(entry.cFileName);
        if (name != "." && name != "..") entries.emplace_back(path + "\\" + name, entry.dwFileAttributes);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    // Listed first, changed after: moving a file aside adds a name to the folder being listed.
    for (const auto& [full, attributes] : entries) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // A junction or folder link is removed as a link; its target is not ours to empty.
            if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) EmptyFolder(full, transaction);
            transaction.RemoveFolder(full);
        } else {
            transaction.RemoveFile(full);
        }
    }
}

void EmptyFolder(const std::string& path) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(wide(path + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = win32::narrow(entry.cFileName);
        if (name == "." || name == "..") continue;
        const std::string full = path + "\\" + name;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // A junction or folder link is removed as a link; its target is not ours to empty.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) EmptyFolder(full);
            RemoveDirectoryW(wide(full).c_str());
        } else {
            DeleteFileW(wide(full).c_str());
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

namespace {

// Files that could not be removed because something holds them: removed when Windows next starts
// (with the folders they keep, which go then if nothing else is in them), and named to the user.
void reportFilesInUse(TRunHost& host, const std::vector<std::string>& files, const std::vector<std::string>& folders) {
    bool scheduled = true;
    std::string list;
    for (const std::string& file : files) {
        if (MoveFileExW(wide(file).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
            host.Log("File to be removed when Windows restarts: " + file);
        else
            scheduled = false;
        list += "\n" + file;
    }
    if (scheduled)
        for (const std::string& folder : folders)
            MoveFileExW(wide(folder).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    host.ShowMessage(std::string(files.size() == 1 ? "This file is" : "These files are") +
                     " in use and could not be removed:" + list + "\n" +
                     (scheduled ? "Windows will remove " + std::string(files.size() == 1 ? "it" : "them") +
                                      " when it restarts."
                                : "Please close the program using " + std::string(files.size() == 1 ? "it" : "them") +
                                      " and delete " + (files.size() == 1 ? "it" : "them") + " by hand."));
}

} // namespace

void runUninstallation(TRunHost& host, const TRunState& state, TPackageReader& package, TRegistryAccess& registry,
                       TRunReport* report) {
    std::vector<std::string> folderList;
    host.ProcessMessages();
    SetCurrentDirectoryW(wide(state.setupFolder).c_str());
    host.SetProgressMax(state.itemCount);
    host.SetProgressLabel("Deleting files...");
    host.ProcessMessages();

    TTransaction transaction(state.journalPath, [&host](const std::string& line) { host.Log(line); });
    transaction.SetRetryBudget(state.transientRetryMs);
    transaction.FailAt(state.failAtChange);
    transaction.KillAt(state.killAtChange);
    if (!transaction.Begin()) {
        host.Log(withSystemError("Cannot write the journal " + state.journalPath + "; nothing removed",
                                 GetLastError()));
        host.ShowMessage("Setup could not write the file '" + state.journalPath + "' and has removed nothing.");
        if (report) report->undone = report->undoComplete = true;
        host.Terminate();
        return;
    }
    struct TObserverScope {
        TRegistryAccess& registry;
        ~TObserverScope() { registry.SetChangeObserver(nullptr); }
    } observerScope{registry};
    registry.SetChangeObserver(&transaction);

    const TPlaceholderFolders folders = placeholderFolders(state);
    std::vector<std::string> inUse;
    removeFiles(package, state.fileRecordCount, host, folders, folderList, inUse, transaction);
    // Last listed first, so nested folders listed parent first go child first. A folder that
    // still holds the moved-aside files goes when the run completes and they are dropped.
    for (auto it = folderList.rbegin(); it != folderList.rend(); ++it)
        if (transaction.RemoveFolder(*it) && !folderExists(*it)) host.Log("Folder removed: " + *it);

    host.FillAndResetProgress();
    host.SetProgressLabel("Setup is deleting icons...");
    host.ProcessMessages();
    const std::string desktopLink = state.desktopFolder + "\\" + state.productName + ".lnk";
    if (pathExists(desktopLink) && transaction.RemoveFile(desktopLink)) host.Log("Shortcut removed: " + desktopLink);
    host.FillAndResetProgress();

    host.SetProgressLabel("Setup is updating registry information...");
    host.ProcessMessages();
    for (std::int32_t i = 0; i < state.registryRecordCount; ++i) {
        const TRegistryRecord record = package.ReadRegistryRecord();
        if (package.IsShort()) break;
        if (undoRegistryRecord(registry, record)) host.Log("Registry value removed: " + record.keyPath);
        if (isProgressRecord(record)) host.StepProgress();
    }
    // The shortcut list behind the registry records names the extra shortcuts of the program folder.
    std::vector<TShortcutRecord> shortcuts;
    const std::int32_t shortcutCount = package.IsShort() ? 0 : package.ReadShortcutCount();
    for (std::int32_t i = 0; i < shortcutCount; ++i) {
        TShortcutRecord shortcut = package.ReadShortcutRecord();
        if (package.IsShort()) break;
        shortcuts.push_back(std::move(shortcut));
    }

    removeUninstallEntry(registry, host, state);
    const TSavedProgramFolder saved = removeProductKey(registry, host, state);
    removeProgramFolder(host, state, saved, shortcuts, transaction);
    // The package copy goes last: until here a run that stopped can be started again.
    const std::string packageCopy = state.setupFolder + "\\" + kPackageFileName;
    if (pathExists(packageCopy) && transaction.RemoveFile(packageCopy)) host.Log("File removed: " + packageCopy);
    registry.SetChangeObserver(nullptr);

    if (report) report->changes = transaction.Changes();
    if (transaction.Failed()) {
        host.Log("Cannot journal the removal of " + transaction.FailedChange() + "; undoing the uninstallation");
        const bool complete = transaction.RollBack();
        if (report) report->undone = true, report->undoComplete = complete;
        host.ShowMessage("Setup could not remove '" + transaction.FailedChange() + "'. " +
                         (complete ? "Setup has put everything back: nothing was removed."
                                   : "Setup could not put everything back; the setup log names what is left."));
        host.Terminate();
        return;
    }
    transaction.Commit();
    if (!inUse.empty()) {
        std::vector<std::string> foldersLeft;
        for (auto it = folderList.rbegin(); it != folderList.rend(); ++it)
            if (folderExists(*it)) foldersLeft.push_back(*it);
        reportFilesInUse(host, inUse, foldersLeft);
    }

    host.SetProgressPosition(host.ProgressMax());
    host.ProcessMessages();
    host.Terminate();
}

} // namespace tarnwick
