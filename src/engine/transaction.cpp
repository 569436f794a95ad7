/*
 * Every change method first calls journal, which counts the change, appends its entry to the open
 * journal file and keeps it in entries_; only then is the change made, retried while something
 * briefly holds the file. Removed and replaced files are moved to a backup path instead of being
 * deleted. Commit writes the completed entry, flushes, drops the backups and deletes the journal,
 * while RollBack walks entries_ backwards through undoEntry. recoverJournal reads a journal an
 * earlier run left and either drops its backups, when that run had completed, or undoes its
 * entries, using the same helpers.
 */
#include "engine/transaction.h"

#include "engine/file_checks.h"
#include "engine/folder_creation.h"
#include "engine/system_error.h"
#include "package/registry_roots.h"
#include "win32/wide_text.h"

#include <algorithm>

namespace tarnwick {

using win32::narrow;
using win32::wide;
namespace {

// Keeps the low 32 bits of a predefined root handle for the journal; rootKey turns them back into
// the handle.
std::uint32_t rootNumber(HKEY root) { return static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(root)); }

// On 64-bit Windows the stored 0x80000001 widens to 0xFFFFFFFF80000001, the value of
// HKEY_CURRENT_USER.
HKEY rootKey(std::uint32_t number) {
    return reinterpret_cast<HKEY>(
        static_cast<ULONG_PTR>(static_cast<LONG>(number))); // sign-extended, as windows.h defines them
}

// A root without a known name is still shown in the log, as HKEY(n).
std::string rootName(std::uint32_t number) {
    const std::string_view name = registryRootName(number);
    return name.empty() ? "HKEY(" + std::to_string(number) + ")" : std::string(name);
}

// An empty path names the root alone.
std::string keyName(std::uint32_t root, const std::string& path) {
    return rootName(root) + (path.empty() ? "" : "\\" + path);
}

// The value's type and bytes; false when there is none.
bool readValue(HKEY key, const std::string& name, DWORD& type, std::string& data) {
    // The first query, with no buffer, yields the size; the second reads into a buffer of that
    // size and trims it to what was returned.
    DWORD size = 0;
    if (RegQueryValueExW(key, wide(name).c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    data.assign(size, '\0');
    // A value with no bytes exists, so the second query is skipped and true returned.
    if (size == 0) return true;
    if (RegQueryValueExW(key, wide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    data.resize(size);
    return true;
}

bool keyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A file of ours, whatever its attributes: read-only ones included. Most are plain files that go
// at the first try; the attributes are cleared only for one that does not.
bool deleteFileOfOurs(const std::string& path, const TRetryLog& log, DWORD budgetMs = 10000) {
    const std::wstring name = wide(path);
    if (DeleteFileW(name.c_str())) return true;
    if (!isTransientFileError(GetLastError())) return false; // read-only shows as an access denial
    // The earlier attributes are not kept before clearing them, so read-only does not block the
    // retries.
    SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    return retryTransient([&] { return DeleteFileW(name.c_str()) != 0; }, "deleting " + path, log, budgetMs);
}

// Both codes mean nothing is at the path, which the callers treat as already done.
bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Drops the files a completed run moved aside; one in use goes at the next restart. Then the
// folders the run removed while those files were still in them.
void dropMovedAside(const std::vector<TJournalEntry>& entries, const TRetryLog& log) {
    // Set once any backup is left for the restart, so that the folders still holding it are
    // scheduled for removal then too.
    bool scheduled = false;
    for (const TJournalEntry& e : entries) {
        if (e.kind != jkFileMovedAside) continue;
        // A short 1000 ms budget is enough here, since a backup still held is left for the restart
        // instead.
        if (deleteFileOfOurs(e.backup, log, 1000)) continue;
        const DWORD error = GetLastError();
        if (isMissing(error)) continue; // never moved aside
        if (MoveFileExW(wide(e.backup).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            scheduled = true;
            log(withSystemError("In use, removed when Windows restarts: " + e.backup, error));
        } else {
            log(withSystemError("Cannot remove " + e.backup, GetLastError()));
        }
    }
    // A second pass, after the files, because a removed folder can only go once the backups inside
    // it are gone.
    for (const TJournalEntry& e : entries) {
        if (e.kind != jkFolderRemoved || !folderExists(e.path)) continue;
        if (RemoveDirectoryW(wide(e.path).c_str()))
            log("Folder removed: " + e.path);
        else if (scheduled)
            MoveFileExW(wide(e.path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
}

// Reverses one entry; true when the machine is back as it was before that change, or when nothing
// needs doing; false otherwise, in most cases with a log line.
bool undoEntry(const TJournalEntry& e, const TRetryLog& log) {
    switch (e.kind) {
    case jkFolderCreated:
        // A folder that is gone already counts as undone; one that still holds something stays.
        if (RemoveDirectoryW(wide(e.path).c_str()) || !folderExists(e.path)) return true;
        log(withSystemError("Folder not removed, it is not empty: " + e.path, GetLastError()));
        return false;
    case jkFileCreated:
        if (!pathExists(e.path)) return true;
        if (deleteFileOfOurs(e.path, log)) return true;
        log(withSystemError("Cannot remove " + e.path, GetLastError()));
        // The file is scheduled for removal at restart, yet the entry still counts as not undone.
        MoveFileExW(wide(e.path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        return false;
    case jkFileMovedAside:
        if (!pathExists(e.backup)) return true; // never moved, or back already
        // Whatever the run put at the original path goes first, so the backup can be moved back
        // over it.
        if (pathExists(e.path)) deleteFileOfOurs(e.path, log);
        if (retryTransient(
                [&] {
                    return MoveFileExW(wide(e.backup).c_str(), wide(e.path).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
                },
                "moving " + e.backup + " back to " + e.path, log))
            return true;
        log(withSystemError("Cannot move " + e.backup + " back to " + e.path, GetLastError()));
        return false;
    case jkAttributesChanged:
        if (!pathExists(e.path)) return true;
        // The number field holds the attributes saved before read-only was cleared.
        return SetFileAttributesW(wide(e.path).c_str(), e.number) != 0;
    // Recreating the folder also succeeds when it is already there.
    case jkFolderRemoved: return CreateDirectoryW(wide(e.path).c_str(), nullptr) || folderExists(e.path);
    case jkKeyCreated: {
        HKEY key = nullptr;
        // A key that cannot be opened is taken as gone.
        if (RegOpenKeyExW(rootKey(e.root), wide(e.path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
        DWORD subKeys = 0, values = 0;
        const bool empty = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                           subKeys == 0 && values == 0;
        RegCloseKey(key);
        // Only a key with no sub-keys and no values is deleted; one that holds anything stays and
        // is logged.
        if (empty && RegDeleteKeyW(rootKey(e.root), wide(e.path).c_str()) == ERROR_SUCCESS) return true;
        log("Registry key not removed, it is not empty: " + keyName(e.root, e.path));
        return false;
    }
    // Recreates the key empty: its values were journaled as separate removals before it, so
    // undoing last first recreates the key before they are put back.
    case jkKeyRemoved: {
        HKEY key = nullptr;
        if (RegCreateKeyExW(rootKey(e.root), wide(e.path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    case jkValueWritten:
    case jkValueRemoved: {
        // A removed value, or a written one that existed before, is put back with its saved type
        // and bytes; a written value that was new is deleted.
        const bool restore = e.kind == jkValueRemoved || e.existed;
        HKEY key = nullptr;
        const LONG opened = restore ? RegCreateKeyExW(rootKey(e.root), wide(e.path).c_str(), 0, nullptr, 0, KEY_WRITE,
                                                      nullptr, &key, nullptr)
                                    : RegOpenKeyExW(rootKey(e.root), wide(e.path).c_str(), 0, KEY_WRITE, &key);
        if (opened != ERROR_SUCCESS) return !restore; // no key: no value to remove
        // Stays a success when the value to delete is already missing.
        LONG result = ERROR_SUCCESS;
        if (restore)
            result = RegSetValueExW(key, wide(e.name).c_str(), 0, e.number,
                                    reinterpret_cast<const BYTE*>(e.data.data()), static_cast<DWORD>(e.data.size()));
        else if (const LONG deleted = RegDeleteValueW(key, wide(e.name).c_str()); deleted != ERROR_FILE_NOT_FOUND)
            result = deleted;
        RegCloseKey(key);
        if (result == ERROR_SUCCESS) return true;
        log(withSystemError("Registry value not put back: " + keyName(e.root, e.path) + "\\" + e.name,
                            static_cast<DWORD>(result)));
        return false;
    }
    // The completed marker carries no change to undo.
    case jkCompleted: return true;
    }
    return true;
}

} // namespace

// An empty log is replaced by one that discards, so log_ can be called without a check.
TTransaction::TTransaction(std::string journalPath, TRetryLog log)
    : journalPath_(std::move(journalPath)), log_(log ? std::move(log) : [](const std::string&) {}) {}

TTransaction::~TTransaction() {
    if (journal_ != INVALID_HANDLE_VALUE) CloseHandle(journal_);
}

bool TTransaction::Begin() {
    // The journal's folder is made first, with its parents; a failure there shows as the
    // CreateFileW failure below.
    const std::size_t slash = journalPath_.find_last_of('\\');
    if (slash != std::string::npos) createFolderWithParents(journalPath_.substr(0, slash));
    // CREATE_ALWAYS replaces a stale journal, and allowing only shared reading makes
    // recoverJournal's unshared open fail with ERROR_SHARING_VIOLATION while this run holds it.
    journal_ = CreateFileW(wide(journalPath_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (journal_ == INVALID_HANDLE_VALUE) return false;
    // runId_ goes into every backup name, together with the backup count.
    runId_ = GetTickCount() ^ (GetCurrentProcessId() << 16);
    if (writeLine(std::string(kJournalFirstLine) + "\n")) return true;
    // After a failed header write the journal is removed, and the write's error is set again for
    // the caller, since the cleanup calls may change it.
    const DWORD error = GetLastError();
    CloseHandle(journal_);
    journal_ = INVALID_HANDLE_VALUE;
    DeleteFileW(wide(journalPath_).c_str());
    SetLastError(error);
    return false;
}

bool TTransaction::writeLine(const std::string& line) {
    DWORD written = 0;
    if (WriteFile(journal_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) && written == line.size())
        return true;
    // A short write leaves no error set, so one is supplied for the caller to report.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return false;
}

// Counts the change, writes its entry, and only then lets it be made. A change that cannot be
// journaled is not made, and the run that asked for it has failed (Failed()).
bool TTransaction::journal(const TJournalEntry& entry) {
    // The count rises before any check, so FailAt and KillAt number every attempted change,
    // refused ones included.
    ++changes_;
    const auto refuse = [&](DWORD error) {
        failed_ = true;
        // Kinds from jkKeyCreated to jkValueRemoved are named by root and key, values with their
        // name added; file kinds by their path.
        failedChange_ = entry.kind >= jkKeyCreated && entry.kind <= jkValueRemoved
                            ? keyName(entry.root, entry.path) + (entry.kind >= jkValueWritten ? "\\" + entry.name : "")
                            : entry.path;
        SetLastError(error);
        return false;
    };
    if (changes_ == failAt_) {
        log_("Test: change " + std::to_string(changes_) + " fails");
        return refuse(ERROR_ACCESS_DENIED);
    }
    if (journal_ == INVALID_HANDLE_VALUE) return refuse(ERROR_INVALID_HANDLE);
    if (!writeLine(formatJournalEntry(entry))) return refuse(GetLastError());
    // Only entries written to disk join entries_, so RollBack undoes what the journal file holds.
    entries_.push_back(entry);
    if (changes_ == killAt_) {
        // As a power loss or a killed process would: the entry is on disk, its change not begun.
        FlushFileBuffers(journal_);
        TerminateProcess(GetCurrentProcess(), 99);
    }
    return true;
}

bool TTransaction::CreateFolder(const std::string& path) {
    // Trailing separators are cut while a lone one is kept; "C:\Apps\\" becomes "C:\Apps".
    std::string folder = path;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // An existing folder is no change, so it is neither journaled nor recorded as created.
    if (folderExists(folder)) return true;
    const std::size_t root = folderRootLength(folder);
    // A path no longer than its root, as folderRootLength measures it, cannot be created.
    if (folder.size() <= root) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const std::size_t cut = folder.find_last_of("\\/");
    // Parents are made first, recursively, so their entries come before this one and are undone
    // after it.
    if (cut != std::string::npos && cut >= root && cut > 0 && !CreateFolder(folder.substr(0, cut))) return false;
    if (!journal({jkFolderCreated, folder})) return false;
    // A folder that another process creates meanwhile also counts as made.
    const bool made =
        retryTransient([&] { return CreateDirectoryW(wide(folder).c_str(), nullptr) != 0 || folderExists(folder); },
                       "creating the folder " + folder, log_, budget_);
    // Only folders this run made are recorded, for CreatedFolder.
    if (made) createdFolders_.insert(folder);
    return made;
}

bool TTransaction::MakeRoom(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    // Any failure to read the attributes counts as nothing being there.
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED); // as deleting a folder in the way fails
        return false;
    }
    return RemoveFile(path);
}

bool TTransaction::PlaceFile(const std::string& destination, const std::function<bool()>& place) {
    // The entry comes first, so if the run is killed mid-write, recovery deletes the half-written
    // file.
    if (!journal({jkFileCreated, destination})) return false;
    return retryTransient(place, "writing " + destination, log_, budget_);
}

bool TTransaction::RemoveFile(const std::string& path, bool* removed) {
    if (removed != nullptr) *removed = false;
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    // Only a missing file or path is success; any other failure to read the attributes fails with
    // that error.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (isMissing(GetLastError())) return true;
        return false;
    }
    if (removed != nullptr) *removed = true;
    // A read-only file has the attribute cleared, journaled so undo can set it again, before it is
    // moved aside.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        TJournalEntry entry{jkAttributesChanged, path};
        entry.number = attributes;
        if (!journal(entry)) return false;
        if (!retryTransient(
                [&] { return SetFileAttributesW(wide(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0; },
                "clearing the read-only attribute of " + path, log_, budget_))
            return false;
    }
    // Each backup gets the next number within the run.
    const std::string backup = backupPathFor(path, runId_, ++backups_);
    if (!journal({jkFileMovedAside, path, backup})) return false;
    // With no flags the move neither copies nor replaces, so it stays on the file's volume and
    // never overwrites an existing backup.
    return retryTransient([&] { return MoveFileExW(wide(path).c_str(), wide(backup).c_str(), 0) != 0; },
                          "moving " + path + " aside", log_, budget_);
}

bool TTransaction::RemoveFolder(const std::string& path) {
    // A folder that is not there is no change and is not journaled.
    if (!folderExists(path)) return true;
    if (!journal({jkFolderRemoved, path})) return false;
    // Fails on a folder that is not empty, and is not retried.
    return RemoveDirectoryW(wide(path).c_str()) != 0;
}

bool TTransaction::BeforeKeyCreated(HKEY root, const std::string& path) {
    // Each missing level, outermost first: undone innermost first.
    for (std::size_t end = 0; end != std::string::npos;) {
        // end moves to the next backslash, npos for the last level, so level grows from the first
        // component to the whole path: "SOFTWARE\A\B" checks "SOFTWARE", "SOFTWARE\A", then
        // "SOFTWARE\A\B".
        end = path.find('\\', end + 1);
        const std::string level = path.substr(0, end);
        // Empty levels and those ending at a doubled backslash are skipped, and existing keys are
        // not journaled.
        if (level.empty() || level.back() == '\\' || keyExists(root, level)) continue;
        TJournalEntry entry{jkKeyCreated, level};
        entry.root = rootNumber(root);
        if (!journal(entry)) return false;
    }
    return true;
}

bool TTransaction::BeforeValueSet(HKEY root, const std::string& keyPath, HKEY key, const std::string& name) {
    TJournalEntry entry{jkValueWritten, keyPath};
    entry.root = rootNumber(root);
    entry.name = name;
    DWORD type = REG_NONE;
    // Records whether the value existed and, if it did, its old type and bytes, which undo writes
    // back.
    entry.existed = readValue(key, name, type, entry.data);
    entry.number = type;
    return journal(entry);
}

bool TTransaction::BeforeValueDeleted(HKEY root, const std::string& keyPath, HKEY key, const std::string& name) {
    TJournalEntry entry{jkValueRemoved, keyPath};
    entry.root = rootNumber(root);
    entry.name = name;
    DWORD type = REG_NONE;
    if (!readValue(key, name, type, entry.data)) return true; // nothing to remove
    entry.number = type;
    return journal(entry);
}

bool TTransaction::BeforeKeyDeleted(HKEY root, const std::string& parentPath, const std::string& name) {
    const std::string path = parentPath.empty() ? name : parentPath + "\\" + name;
    HKEY key = nullptr;
    // A key that cannot be opened is taken as nothing to delete.
    if (RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
    DWORD subKeys = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    // With sub-keys present nothing is journaled and true is returned.
    bool ok = true;
    // A key with sub-keys is refused by the system; one with values takes them along.
    if (subKeys == 0) {
        // The loop stops at the end of the values or at the first removal that cannot be
        // journaled; the key entry then is not written.
        for (DWORD i = 0; ok; ++i) {
            wchar_t valueName[16384];
            // 16384 characters covers the registry's limit on a value name.
            DWORD length = 16384;
            if (RegEnumValueW(key, i, valueName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            ok = BeforeValueDeleted(root, path, key, narrow(std::wstring_view(valueName, length)));
        }
        TJournalEntry entry{jkKeyRemoved, path};
        entry.root = rootNumber(root);
        ok = ok && journal(entry);
    }
    RegCloseKey(key);
    return ok;
}

void TTransaction::Commit() {
    if (journal_ == INVALID_HANDLE_VALUE) return;
    // The completed line is written and flushed before any backup goes, so a run killed during the
    // clean-up is recovered as completed.
    writeLine(formatJournalEntry(TJournalEntry{jkCompleted}));
    FlushFileBuffers(journal_);
    dropMovedAside(entries_, log_);
    CloseHandle(journal_);
    journal_ = INVALID_HANDLE_VALUE;
    // The journal goes last; if it stays, the next run drops any backups left through
    // recoverJournal.
    deleteFileOfOurs(journalPath_, log_);
    log_("Transaction completed: " + std::to_string(changes_) + " changes");
}

bool TTransaction::RollBack() {
    if (journal_ == INVALID_HANDLE_VALUE) return true;
    const int failed = undoJournalEntries(entries_, log_);
    CloseHandle(journal_);
    journal_ = INVALID_HANDLE_VALUE;
    // A journal with changes not undone is kept, so the next run of the product tries them again.
    if (failed == 0) deleteFileOfOurs(journalPath_, log_);
    log_("Transaction undone: " + std::to_string(entries_.size() - static_cast<std::size_t>(failed)) +
         " changes put back" + (failed ? ", " + std::to_string(failed) + " could not be" : std::string()));
    return failed == 0;
}

int undoJournalEntries(const std::vector<TJournalEntry>& entries, const TRetryLog& givenLog) {
    const TRetryLog log = givenLog ? givenLog : [](const std::string&) {};
    int failed = 0;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (!undoEntry(*it, log)) ++failed;
    return failed;
}

TRecovery recoverJournal(const std::string& journalPath, const TRetryLog& givenLog) {
    const TRetryLog log = givenLog ? givenLog : [](const std::string&) {};
    TRecovery recovery;
    HANDLE file =
        CreateFileW(wide(journalPath).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Only a sharing violation counts as found: another run holds the journal. Any other
        // failure, a missing file included, means there is no journal.
        recovery.busy = GetLastError() == ERROR_SHARING_VIOLATION;
        recovery.found = recovery.busy;
        return recovery;
    }
    recovery.found = true;
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    const TJournal journal = parseJournal(text);
    // A journal that cannot be parsed is kept and nothing in it is undone.
    if (!journal.recognised) {
        log("Not a journal this setup can read, left as it is: " + journalPath);
        return recovery;
    }
    recovery.completed = journal.completed();
    if (recovery.completed) {
        dropMovedAside(journal.entries, log);
    } else {
        recovery.notUndone = undoJournalEntries(journal.entries, log);
        recovery.undone = static_cast<int>(journal.entries.size()) - recovery.notUndone;
    }
    // The journal goes after either path, even when some changes could not be undone.
    deleteFileOfOurs(journalPath, log);
    return recovery;
}

} // namespace tarnwick
