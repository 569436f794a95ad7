// A run's changes to the machine as one transaction. Every change is written to the journal
// (package/run_journal.h) before it is made; a file that is replaced or removed is first moved
// aside beside itself, on its own volume, and deleted only when the run completes. RollBack puts
// back everything in reverse order; Commit drops the moved-aside files. A run that is killed
// leaves its journal, and the next run of the product finishes it (recoverJournal) first.
//
// Every file change is tried again while a scanner or another program holds the file for a moment
// (transient_retry.h). A read-only file that is replaced or removed loses that attribute first.
//
// Tests make the n-th change fail (FailAt) or end the process there (KillAt), so that a sweep
// over every n shows that each failure leaves the machine as it was.
#pragma once

#include "engine/registry_access.h"
#include "engine/transient_retry.h"
#include "package/run_journal.h"

#include <windows.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarnwick {

class TTransaction final : public TRegistryChanges {
public:
    // journalPath: the product's journal; log: one line for each retry and each step undone.
    TTransaction(std::string journalPath, TRetryLog log);
    ~TTransaction() override;
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    // Creates the journal, held without sharing until the run ends (a second run of the same
    // product cannot start meanwhile). False, with GetLastError, when it cannot be made.
    bool Begin();
    bool Active() const { return journal_ != INVALID_HANDLE_VALUE; }

    // Each change returns false with GetLastError set when it could not be made; what it did
    // before failing is journaled and undone by RollBack.
    bool CreateFolder(const std::string& path); // with its missing parents; an existing folder is fine
    // Moves a file at path aside so that something new can go there; true when nothing is there
    // now. A folder in the way fails with ERROR_ACCESS_DENIED.
    bool MakeRoom(const std::string& path);
    // Puts a new file at destination, where nothing is, with place(), which must create it there.
    bool PlaceFile(const std::string& destination, const std::function<bool()>& place);
    // Moved aside; true when there was nothing to remove, and then *removed (when given) is false.
    bool RemoveFile(const std::string& path, bool* removed = nullptr);
    bool RemoveFolder(const std::string& path); // only when empty
    bool CreatedFolder(const std::string& path) const { return createdFolders_.count(path) != 0; }

    // TRegistryChanges: the registry object asks before each change.
    bool BeforeKeyCreated(HKEY root, const std::string& path) override;
    bool BeforeValueSet(HKEY root, const std::string& keyPath, HKEY key, const std::string& name) override;
    bool BeforeValueDeleted(HKEY root, const std::string& keyPath, HKEY key, const std::string& name) override;
    bool BeforeKeyDeleted(HKEY root, const std::string& parentPath, const std::string& name) override;

    // The run completed: the journal says so, the moved-aside files go (one still in use goes at
    // the next restart), then the journal.
    void Commit();
    // The run failed: every change undone, last first, then the journal goes. True when all of
    // them could be undone.
    bool RollBack();

    int Changes() const { return changes_; }
    // A change could not be journaled (or the test seam refused it): the run must fail, even where
    // it would let the change itself fail quietly. FailedChange names it.
    bool Failed() const { return failed_; }
    const std::string& FailedChange() const { return failedChange_; }

    // Test seam: the n-th change (1-based) fails with ERROR_ACCESS_DENIED / ends the process.
    void FailAt(int n) { failAt_ = n; }
    void KillAt(int n) { killAt_ = n; }
    void SetRetryBudget(DWORD ms) { budget_ = ms; }

private:
    bool journal(const TJournalEntry& entry); // counts the change and writes its entry first
    bool writeLine(const std::string& line);

    std::string journalPath_;
    TRetryLog log_;
    HANDLE journal_ = INVALID_HANDLE_VALUE;
    std::vector<TJournalEntry> entries_;
    std::unordered_set<std::string> createdFolders_;
    std::uint32_t runId_ = 0;
    std::uint32_t backups_ = 0;
    int changes_ = 0;
    int failAt_ = 0;
    int killAt_ = 0;
    bool failed_ = false;
    std::string failedChange_;
    DWORD budget_ = 10000;
};

// What recoverJournal found and did, for the log.
struct TRecovery {
    bool found = false;     // a journal of an earlier run was there
    bool completed = false; // that run had completed: only its moved-aside files were left
    bool busy = false;      // another run holds it: it is still going on
    int undone = 0;         // changes undone
    int notUndone = 0;      // changes that could not be undone (logged)
};

// Finishes what a run that was killed left: undoes its changes (or, when it had completed, drops
// its moved-aside files) and removes its journal.
TRecovery recoverJournal(const std::string& journalPath, const TRetryLog& log);

// Undoes entries, last first; returns how many could not be undone (each logged).
int undoJournalEntries(const std::vector<TJournalEntry>& entries, const TRetryLog& log);

} // namespace tarnwick
