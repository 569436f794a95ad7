// The journal of a run: each change the installation or the uninstallation makes to the machine,
// written to disk before the change is made, so that a run that fails can undo what it did, and
// the next run after one that was killed can finish that undo.
//
// The file is text, one entry a line, fields separated by tabs:
//   tarnwick-journal 1
//   folder-created <path> <sum>
//   file-moved-aside <path> <backup> <sum>
//   value-written <root> <key> <name> <existed 0|1> <type> <data as hex> <sum>
//   ...
//   completed <sum>
// <sum> is a checksum of the line before it: a line that a kill or a power loss cut short has none
// that matches, and it and everything after it are ignored. That is safe because an entry is
// complete on disk before its change begins: an entry that is not complete announced a change that
// never started. Tabs, line ends and backslashes inside fields are escaped (\t, \n, \r, \\).
//
// Change the version in the first line when an entry's meaning changes; a journal of another version
// is not acted on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

enum TJournalKind {
    jkFolderCreated,     // path: a folder that did not exist; undone by removing it when empty
    jkFileCreated,       // path: a file placed where nothing was; undone by deleting it
    jkFileMovedAside,    // path, backup: a file replaced or removed, kept at backup on its own volume
    jkAttributesChanged, // path, number = its attributes before
    jkFolderRemoved,     // path: an empty folder removed; undone by making it again
    jkKeyCreated,        // root, key: a registry key that did not exist
    jkKeyRemoved,        // root, key: an empty key removed
    jkValueWritten,      // root, key, name, existed, type, data (the value before, when it existed)
    jkValueRemoved,      // root, key, name, type, data (the value removed)
    jkCompleted,         // the run finished: nothing is undone, the backups are deleted
};

struct TJournalEntry {
    TJournalEntry() = default;
    TJournalEntry(TJournalKind entryKind, std::string entryPath = {}, std::string entryBackup = {})
        : kind(entryKind), path(std::move(entryPath)), backup(std::move(entryBackup)) {}

    TJournalKind kind = jkCompleted;
    std::string path;         // file or folder; for registry entries the key below the root
    std::string backup;       // jkFileMovedAside
    std::string name;         // registry value name
    std::uint32_t root = 0;   // registry root handle's low 32 bits (HKEY_LOCAL_MACHINE: 0x80000002)
    std::uint32_t number = 0; // attributes (jkAttributesChanged), value type (jkValue*)
    bool existed = false;     // jkValueWritten: a value was there before
    std::string data;         // raw bytes of the value before (jkValueWritten) or removed (jkValueRemoved)

    friend bool operator==(const TJournalEntry&, const TJournalEntry&) = default;
};

inline constexpr std::string_view kJournalFirstLine = "tarnwick-journal 1";

// One line, with its checksum and line end.
std::string formatJournalEntry(const TJournalEntry& entry);

struct TJournal {
    bool recognised = false;            // the first line is ours, of this version
    std::vector<TJournalEntry> entries; // the complete ones, in the order they were written
    bool completed() const { return !entries.empty() && entries.back().kind == jkCompleted; }
};

// Reads a journal's text: every complete entry up to the first that is not (cut short, damaged).
TJournal parseJournal(std::string_view text);

// The name a moved-aside file gets beside the original: same folder, so same volume, and a name
// no product ships (sequence numbers keep two backups of one run apart).
std::string backupPathFor(const std::string& path, std::uint32_t runId, std::uint32_t sequence);

} // namespace tarnwick
