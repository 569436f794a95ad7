// The run journal read back as written, and a journal cut short anywhere (a kill, a power loss)
// read as its complete entries only.
#include "package/run_journal.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnwick {
namespace {

// Builds one entry of each kind with values a line format could lose: a tab, a newline and
// non-ASCII text in a path, zeros and a 0xFF byte in data, an empty value name, and both existed
// states for a written value. It ends with jkCompleted, which is what makes completed() true.
std::vector<TJournalEntry> everyKind() {
    TJournalEntry folder{jkFolderCreated, "C:\\Program Files\\Café\tTab\\new\nline\\"};
    TJournalEntry file{jkFileCreated, "C:\\P\\app.exe"};
    TJournalEntry aside{jkFileMovedAside, "C:\\P\\lib.dll", "C:\\P\\lib.dll.~tw0000002a-3"};
    TJournalEntry attributes{jkAttributesChanged, "C:\\P\\ro.txt"};
    attributes.number = 0x21;
    TJournalEntry removed{jkFolderRemoved, "C:\\P\\data"};
    TJournalEntry key{jkKeyCreated, "SOFTWARE\\Pub\\Prod"};
    key.root = 0x80000002u;
    TJournalEntry keyRemoved{jkKeyRemoved, "Software\\Pub"};
    keyRemoved.root = 0x80000001u;
    TJournalEntry written{jkValueWritten, "SOFTWARE\\Pub\\Prod"};
    written.root = 0x80000002u;
    written.name = "Path\\with\ttab";
    written.existed = true;
    written.number = 1;
    // The length is given so that the embedded zeros stay in the data.
    written.data = std::string("old\0value\0", 10);
    TJournalEntry fresh = written;
    fresh.existed = false;
    fresh.data.clear();
    TJournalEntry valueRemoved{jkValueRemoved, "SOFTWARE\\Pub\\Prod"};
    valueRemoved.root = 0x80000002u;
    valueRemoved.name = "";
    valueRemoved.number = 4;
    valueRemoved.data = std::string("\xff\x00\x00\x80", 4);
    return {folder,
            file,
            aside,
            attributes,
            removed,
            key,
            keyRemoved,
            written,
            fresh,
            valueRemoved,
            TJournalEntry{jkCompleted}};
}

// Builds the journal as a writer would: the recognised first line, then each formatted entry, each
// ending in its own newline.
std::string journalText(const std::vector<TJournalEntry>& entries) {
    std::string text = std::string(kJournalFirstLine) + "\n";
    for (const TJournalEntry& e : entries) text += formatJournalEntry(e);
    return text;
}

TEST(RunJournal, EveryKindReadsBackAsWritten) {
    const std::vector<TJournalEntry> entries = everyKind();
    const TJournal journal = parseJournal(journalText(entries));
    EXPECT_TRUE(journal.recognised);
    EXPECT_EQ(journal.entries, entries);
    EXPECT_TRUE(journal.completed());
    for (const TJournalEntry& e : entries) {
        const std::string line = formatJournalEntry(e);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line; // escaped: one line each
    }
}

TEST(RunJournal, AJournalCutAnywhereGivesItsCompleteEntriesOnly) {
    const std::vector<TJournalEntry> entries = everyKind();
    const std::string text = journalText(entries);
    // Where each entry's line ends (just past its line end).
    std::vector<std::size_t> lineEnds;
    // at starts after the first line. Each pass records the end of the line beginning at at and
    // moves there, and the loop stops at the end because the text ends with a newline.
    for (std::size_t at = text.find('\n') + 1; at < text.size(); at = text.find('\n', at) + 1)
        lineEnds.push_back(text.find('\n', at) + 1);
    ASSERT_EQ(lineEnds.size(), entries.size());
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const TJournal journal = parseJournal(std::string_view(text).substr(0, cut));
        // An entry counts only when its newline lies inside the cut; a cut one byte before an
        // entry's newline drops that entry, and any cut inside the first line gives none.
        const std::size_t whole = static_cast<std::size_t>(std::count_if(lineEnds.begin(), lineEnds.end(),
                                                                         [&](std::size_t end) { return end <= cut; }));
        ASSERT_EQ(journal.entries.size(), whole) << "cut at " << cut;
        EXPECT_TRUE(std::equal(journal.entries.begin(), journal.entries.end(), entries.begin())) << "cut at " << cut;
    }
}

TEST(RunJournal, DamageEndsTheJournalAndOtherFilesAreNotJournals) {
    const std::vector<TJournalEntry> entries = everyKind();
    std::string text = journalText(entries);
    // The start of the third entry's line, past the first line and two entries.
    const std::size_t third = [&] {
        std::size_t at = text.find('\n') + 1;
        for (int i = 0; i < 2; ++i) at = text.find('\n', at) + 1;
        return at;
    }();
    std::string flipped = text;
    // Damage in one entry keeps the two entries before it and drops that entry and all after it.
    flipped[third + 3] ^= 0x20; // a letter of the third entry
    EXPECT_EQ(parseJournal(flipped).entries.size(), 2u);

    struct TCase {
        const char* what;
        std::string text;
    } notJournals[] = {
        {"empty", ""},
        {"another version", "tarnwick-journal 2\n" + text.substr(text.find('\n') + 1)},
        {"first line cut short", "tarnwick-jour"},
        {"a text file", "hello\nworld\n"},
    };
    for (const TCase& c : notJournals) {
        SCOPED_TRACE(c.what);
        // Each of these texts lacks the exact first line, so nothing is recognised and no entry is
        // read.
        const TJournal journal = parseJournal(c.text);
        EXPECT_FALSE(journal.recognised);
        EXPECT_TRUE(journal.entries.empty());
    }
}

TEST(RunJournal, BackupNamesStayBesideTheFileAndApart) {
    // The name is the path plus ".~tw", the first number as eight hex digits, a dash and the
    // second number, as in the moved-aside entry above; changing either number changes the name.
    EXPECT_EQ(backupPathFor("C:\\P\\app.exe", 0x2a, 3), "C:\\P\\app.exe.~tw0000002a-3");
    EXPECT_NE(backupPathFor("C:\\P\\app.exe", 0x2a, 3), backupPathFor("C:\\P\\app.exe", 0x2a, 4));
    EXPECT_NE(backupPathFor("C:\\P\\app.exe", 0x2a, 3), backupPathFor("C:\\P\\app.exe", 0x2b, 3));
}

} // namespace
} // namespace tarnwick
