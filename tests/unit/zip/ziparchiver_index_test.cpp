// The directory's index on plain masks and its list of tagged items against the scans they
// replace: with the indexes turned off, every search compares the mask with every item and every
// batch looks at every item's tag, which is what the component did before. Both ways must select
// the same items and raise the same events in the same order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/code_pages.h"
#include "core/utf8.h"
#include "zip/zadirmanager.h"
#include "zip/zamasks.h"
#include "zip/zanameindex.h"
#include "zip/zastrfunc.h"
#include "zip_fixture.h"

namespace tarnwick {
namespace {

// Turns the indexes off for a scope.
struct IndexesOff {
    // Sets the global switch that makes searches and batches scan every item instead of using the
    // name index and the tagged list; the destructor sets it back to true, so whatever follows the
    // scope runs the indexed way.
    IndexesOff() { zadetail::directoryIndexes() = false; }
    ~IndexesOff() { zadetail::directoryIndexes() = true; }
};

// Archiver whose tags the tests read back after each TagFiles call; the using-declaration makes
// the inherited TagFiles callable from the tests.
class TaggingArchiver : public TZipArchiver {
public:
    TaggingArchiver() : TZipArchiver(nullptr) {}
    using TZABaseArchiver::TagFiles;

    // Collects the indexes of items with a nonzero Tag by reading every item directly, so the
    // result does not rely on the tagged list being checked.
    std::vector<int> tagged() const {
        std::vector<int> out;
        // DirManager is reached through a non-const pointer; the array is only read here.
        const TZADirArray& dir = const_cast<TaggingArchiver*>(this)->DirManager()->CentralDir;
        for (int i = 0; i < dir.GetCount(); ++i)
            if (dir.GetItemPtr(i)->Tag != 0) out.push_back(i);
        return out;
    }
};

// A stored name, in Windows-1252 or UTF-8 bytes, with its attribute bits; 0x10 marks a folder
// entry, which gets no data.
struct Stored {
    const char* name;
    std::uint32_t attributes;
};

// Names a plain mask may find in several ways: in another letter case, in any folder, as a
// folder itself, with or without a trailing dot, more than once; names in the ANSI code page
// that the locale folds (accents, sharp s, ligatures, soft hyphen); names that look like masks.
const Stored kStored[] = {
    {"Setup.twi", 0x20},
    {"SETUP.TWI", 0x20},
    {"data/1.twi", 0x20},
    {"DATA/1.TWI", 0x21},
    {"other/data/1.twi", 0x20},
    {"1.twi", 0x20},
    {"data/sub/1.twi", 0x20},
    {"sub/1.twi", 0x20},
    {"readme", 0x20},
    {"readme.", 0x20},
    {"readme.txt", 0x20},
    {"a.b.", 0x20},
    {"x..", 0x20},
    {"docs/", 0x10},
    {"Docs/sub/", 0x10},
    {"docs", 0x20},
    {"dup.twi", 0x20},
    {"dup.twi", 0x22},
    {"Dup.TWI", 0x24},
    {"hid.twi", 0x22},
    {"sys/hid.twi", 0x26},
    {"vol", 0x08},
    {"a[1].txt", 0x20},
    {"what?.txt", 0x20},
    {"star*.txt", 0x20},
    {"caf\xE9.txt", 0x20},
    {"CAF\xC9.TXT", 0x20},
    {"cafe.txt", 0x20},
    {"stra\xDF"
     "e",
     0x20},
    {"strasse", 0x20},
    {"\xC6on", 0x20},
    {"aeon", 0x20},
    {"a\xAD"
     "b",
     0x20},
    {"ab", 0x20},
    {"co-op", 0x20},
    {"coop", 0x20},
    {"x y", 0x20},
    {"X  Y", 0x20},
    {"back\\slash.txt", 0x20},
    {"dir.with.dots/file", 0x20},
    {".", 0x20},
    {"dot/.", 0x20},
    // Beyond the ANSI code page (these bytes are UTF-8 already, and read the same either way).
    {"\xCE\xA9mega.txt", 0x20},
    {"\xCF\x89MEGA.TXT", 0x20},
    {"\xE6\x97\xA5\xE6\x9C\xAC/1.twi", 0x20},
    {"\xCE\xA9"
     "caf\xC3\xA9",
     0x20},
    {"\xCE\xA9"
     "CAF\xC3\x89",
     0x20},
};

// The names are written in Windows-1252 above to show the ANSI code page's bytes; the component's
// names are UTF-8.
std::string utf8Of(const char* name) { return isValidUtf8(name) ? std::string(name) : windows1252ToUtf8(name); }

// Opens one archive built from kStored, with the memory stream declared before the archiver so it
// is built first and outlives the archiver that reads it.
class PlainMaskIndex : public ::testing::Test {
protected:
    // archiveBytes is static because it runs in the member initializer, before the archiver member
    // exists.
    PlainMaskIndex() : memory(archiveBytes()) {
        archiver.Name = "ZipArchiver1";
        archiver.OpenArchive(&memory.memory, false);
        // Loading turns "\" into "/"; a name set afterwards keeps it.
        TZADirArray& dir = archiver.DirManager()->CentralDir;
        for (int i = 0; i < dir.GetCount(); ++i) {
            // Puts the backslash back into the one name that loading rewrote, so the masks also
            // meet a name that really holds a backslash.
            if (dir.GetItemPtr(i)->FileName == "back/slash.txt") dir.GetItemPtr(i)->FileName = "back\\slash.txt";
        }
    }
    // Each name becomes UTF-8; non-ASCII names get 0x0800, the ZIP flag for UTF-8 names, and files
    // store their own raw name as content.
    static std::string archiveBytes() {
        test::FixtureArchive a;
        for (const Stored& s : kStored) {
            test::FixtureEntry e;
            e.name = utf8Of(s.name);
            if (!isAscii(e.name)) e.extraFlags = 0x0800;
            e.data = (s.attributes & 0x10) != 0 ? "" : s.name;
            e.attributes = s.attributes;
            a.entries.push_back(e);
        }
        return test::buildZip(a);
    }
    // Fills the stream in the member initializer, so it already holds the archive when the
    // constructor body opens it.
    struct Holder {
        explicit Holder(const std::string& bytes) { memory.Write(bytes.data(), bytes.size()); }
        TMemoryStream memory;
    } memory;
    TaggingArchiver archiver;
};

// Builds four masks from each stored name (as stored, upper-cased by ZAAnsiUpperCase, with a
// trailing dot, and with slashes as backslashes), then adds masks with drive prefixes, bare dots
// and separators, folder names, folded spellings and names that match nothing.
std::vector<std::string> plainMasks() {
    std::vector<std::string> masks;
    for (const Stored& s : kStored) {
        std::string name = utf8Of(s.name);
        masks.push_back(name);
        masks.push_back(ZAAnsiUpperCase(name));
        masks.push_back(name + ".");
        std::string back = name;
        for (char& c : back) c = c == '/' ? '\\' : c;
        masks.push_back(back);
    }
    for (const char* m : {"1.twi",
                          "DATA\\1.TWI",
                          "C:1.twi",
                          "c:DATA/1.twi",
                          "sub/1.twi",
                          "readme.",
                          "README",
                          "a.b",
                          "x.",
                          "x",
                          ".",
                          "..",
                          "/",
                          "\\",
                          "docs/",
                          "DOCS",
                          "sub",
                          "nothing",
                          "hid.twi",
                          "VOL",
                          "CAFE.TXT",
                          "Stra\xDF"
                          "E",
                          "STRASSE",
                          "\xE6on",
                          "AB",
                          "A\xAD"
                          "B",
                          "coop.",
                          "back/slash.txt",
                          "slash.txt",
                          "file",
                          "dir.with.dots",
                          "data/sub/1.twi",
                          "D",
                          "\xCE\xA9MEGA.txt",
                          "\xE6\x97\xA5\xE6\x9C\xAC",
                          "1.TWI"}) {
        // Bytes that are not valid UTF-8 are read as Windows-1252, the same way as the stored
        // names.
        masks.push_back(utf8Of(m));
    }
    return masks;
}

TEST_F(PlainMaskIndex, TagsExactlyWhatTheScanTagged) {
    std::string key;
    // If no key came back, the indexed run would take the scan path too and every comparison below
    // would pass trivially.
    ASSERT_TRUE(PlainMaskKey("1.twi", key)) << "the locale's sameness of characters gives classes: the index is in use";
    const std::vector<std::string> masks = plainMasks();
    const char* const exclusions[] = {"", "*.txt", "data/*", "1.twi", "DATA\\1.TWI", "*", "readme."};
    // 63 sets all six low attribute bits, 0 none, 16 only the folder bit, 2 a single bit, and 0x3B
    // all six but 0x04.
    const int attributes[] = {63, 0, 16, 2, 0x3B};
    int selected = 0;
    // Every mask runs with every exclusion and attribute set, once with Recurse on and once with
    // it off.
    for (const bool recurse : {true, false}) {
        archiver.Options.Recurse = recurse;
        for (const std::string& mask : masks) {
            for (const char* exclusion : exclusions) {
                for (const int attr : attributes) {
                    std::vector<int> scanned;
                    {
                        // The scan run and its read-back both stay inside the scope; the indexed
                        // run of the same call follows right after.
                        IndexesOff off;
                        archiver.TagFiles(mask, attr, exclusion);
                        scanned = archiver.tagged();
                    }
                    archiver.TagFiles(mask, attr, exclusion);
                    EXPECT_EQ(archiver.tagged(), scanned)
                        << "mask \"" << mask << "\", exclusion \"" << exclusion << "\", attributes " << attr
                        << (recurse ? "" : ", not recursing");
                    // Counts the items the scan picked, so the check at the end can show that the
                    // table picks items and does not mostly compare empty results.
                    selected += static_cast<int>(scanned.size());
                }
            }
        }
    }
    EXPECT_GT(selected, 1000) << "the table selects items in many ways, not only none";
}

// FindNext goes on from the item found, also after names changed between the calls.
TEST_F(PlainMaskIndex, FindNextFollowsNamesChangedBetweenCalls) {
    // Walks FindFirst/FindNext and changes names during the walk, so the second call sees a
    // directory that differs from the one the first call searched.
    const auto searchAll = [&](const std::string& mask) {
        std::vector<int> found;
        TZAArchiveItem item;
        for (bool f = archiver.FindFirst(mask, item, "", 63); f; f = archiver.FindNext(item)) {
            found.push_back(item.InternalSearchRec.Index);
            // Each item found is renamed away, and the item after it renamed to the mask's name.
            TZADirArray& dir = archiver.DirManager()->CentralDir;
            // The found item stops matching, and the item two places on takes "Folder/" plus the
            // mask; the bound check ends this chain within two items of the end.
            dir.GetItemPtr(found.back())->FileName = "renamed";
            if (found.back() + 2 < dir.GetCount()) dir.GetItemPtr(found.back() + 2)->FileName = "Folder/" + mask;
        }
        return found;
    };
    std::vector<int> scanned;
    {
        IndexesOff off;
        scanned = searchAll("dup.twi");
    }
    // Rewinding and reopening reloads the names as stored, so the indexed run starts from the same
    // directory as the scan run, not from the renamed one.
    memory.memory.SetPosition(0);
    archiver.CloseArchive();
    archiver.OpenArchive(&memory.memory, false);
    EXPECT_EQ(searchAll("dup.twi"), scanned);
    // More than five hits means the search followed names that were set during the walk.
    EXPECT_GT(scanned.size(), 5u) << "the renames carried the search on";
}

// Every event of a batch, as text.
using TRecordedRun = std::function<void(TZipArchiver&, std::vector<std::string>& events)>;

// Appends every name still in the directory, so what a delete leaves behind is also compared.
void recordNames(TZipArchiver& archiver, std::vector<std::string>& events) {
    const TZADirArray& dir = archiver.DirManager()->CentralDir;
    for (int i = 0; i < dir.GetCount(); ++i) events.push_back("left " + dir.GetItemPtr(i)->FileName);
}

// Turns each event into a line of text so two runs can be compared in order.
std::vector<std::string> recordBatch(TZipArchiver& archiver, const TRecordedRun& run) {
    std::vector<std::string> events;
    archiver.OnConfirmProcessFile = [&](TObject*, const std::string& name, TZAProcessOperation op, bool& confirm) {
        events.push_back("confirm " + name + " " + std::to_string(op));
        // Refuses any item whose name contains "skip", so unconfirmed items are part of every
        // batch.
        confirm = name.find("skip") == std::string::npos;
    };
    archiver.OnFileProgress = [&](TObject*, const std::string& name, double progress, TZAProcessOperation,
                                  TZAProgressPhase phase, bool&) {
        // Progress is cut down to a whole number before it is recorded.
        events.push_back("file " + name + " " + std::to_string(static_cast<int>(progress)) + " " +
                         std::to_string(phase));
    };
    archiver.OnOverallProgress = [&](TObject*, double progress, TZAProcessOperation, TZAProgressPhase phase, bool&) {
        events.push_back("overall " + std::to_string(static_cast<int>(progress)) + " " + std::to_string(phase));
    };
    archiver.OnProcessFileFailure = [&](TObject*, const std::string& name, TZAProcessOperation, int native, int,
                                        const std::string&, TZAAction& action) {
        events.push_back("failure " + name + " " + std::to_string(native));
        // Ignoring each failure lets the batch go past the items with a bad CRC.
        action = fxaIgnore;
    };
    run(archiver, events);
    return events;
}

// Forty items in two folders, names repeated; "skip" ones are not confirmed.
const std::vector<std::string> kBatchNames = [] {
    std::vector<std::string> names;
    // i % 3 == 0 gives top/, the rest deep/er/; i % 7 == 0 gives skip; the digit is i % 10, so
    // names repeat. For example, i = 21 gives "top/skip1.twi" and i = 13 gives
    // "deep/er/item3.twi".
    for (int i = 0; i < 40; ++i)
        names.push_back((i % 3 == 0 ? "top/" : "deep/er/") + std::string(i % 7 == 0 ? "skip" : "item") +
                        std::to_string(i % 10) + ".twi");
    return names;
}();

TEST(TaggedBatch, VisitsTheTaggedItemsInOrderWithTheSameEvents) {
    test::FixtureArchive a;
    for (int i = 0; i < 40; ++i) {
        test::FixtureEntry e;
        e.name = kBatchNames[static_cast<std::size_t>(i)];
        e.data = std::string(static_cast<std::size_t>(100 + i), static_cast<char>('a' + i % 26));
        // Items 0, 11, 22 and 33 get a CRC that does not match their data, so a batch that checks
        // them raises failure events.
        if (i % 11 == 0) e.crcOverride = 1; // a failure event
        a.entries.push_back(e);
    }
    const std::string bytes = test::buildZip(a);
    struct Case {
        const char* label;
        TRecordedRun run;
    };
    const Case cases[] = {
        {"test one name", [](TZipArchiver& z, auto&) { z.TestFiles("item3.twi", 63, ""); }},
        {"test one name twice",
         [](TZipArchiver& z, auto&) {
             // Searches again with an upper-case mask, then with a name the confirm handler
             // refuses.
             z.TestFiles("ITEM3.TWI", 63, "");
             z.TestFiles("skip0.twi", 63, "");
         }},
        {"test by folder", [](TZipArchiver& z, auto&) { z.TestFiles("deep/er/item4.twi", 63, ""); }},
        {"test with exclusion", [](TZipArchiver& z, auto&) { z.TestFiles("*.twi", 63, "top/*"); }},
        {"test by the mask lists",
         [](TZipArchiver& z, auto&) {
             z.Options.Recurse = true;
             // The mask lists use backslashes, and the exclusion list drops any name ending in
             // 3.twi.
             z.FileMasks = {"deep\\er\\*", "top\\skip*"};
             z.ExclusionMasks = {"*3.twi"};
             z.TestFiles();
         }},
        {"delete by name and by mask",
         [](TZipArchiver& z, auto& events) {
             z.BeginUpdate();
             z.DeleteFiles("item2.twi", 63, "");
             z.DeleteFiles("*5.twi", 63, "");
             recordNames(z, events);
             z.CancelUpdate();
         }},
        {"delete all but a few",
         [](TZipArchiver& z, auto& events) {
             z.BeginUpdate();
             // Everything is named except item1.twi; refused "skip" items also stay.
             z.DeleteFiles("*", 63, "item1.twi");
             recordNames(z, events);
             // Left: what was excluded and what was not confirmed, each once.
             const TZADirArray& dir = z.DirManager()->CentralDir;
             std::vector<std::string> left, expected;
             for (int i = 0; i < dir.GetCount(); ++i) left.push_back(dir.GetItemPtr(i)->FileName);
             for (int i = 0; i < 40; ++i) {
                 const std::string& name = kBatchNames[static_cast<std::size_t>(i)];
                 // Keeps the original order: skip0, item1, skip7, item1, skip4, skip1, skip8,
                 // item1, skip5, which is nine names for i = 0, 1, 7, 11, 14, 21, 28, 31, 35.
                 if (name.find("skip") != std::string::npos || name.find("item1.") != std::string::npos)
                     expected.push_back(name);
             }
             EXPECT_EQ(left, expected);
             z.CancelUpdate();
         }},
    };
    // Each case gets a fresh archive from the same bytes for the scan run and for the indexed run,
    // so one run's changes do not carry into the other.
    for (const Case& c : cases) {
        std::vector<std::string> scanned;
        {
            IndexesOff off;
            test::MemoryArchive archive(bytes);
            scanned = recordBatch(archive.archiver, c.run);
        }
        test::MemoryArchive archive(bytes);
        EXPECT_EQ(recordBatch(archive.archiver, c.run), scanned) << c.label;
        // More than three events means the case actually did something.
        EXPECT_GT(scanned.size(), 3u) << c.label;
    }
}

// The list of tagged items follows every way the array changes.
TEST(DirArray, TaggedListFollowsEveryChange) {
    TZADirArray array;
    array.SetCount(30);
    for (int i = 0; i < 30; ++i) array.GetItemPtr(i)->FileName = "n" + std::to_string(i);
    // The tags read straight from every item, the reference the tagged list must match.
    const auto scan = [&] {
        std::vector<int> out;
        for (int i = 0; i < array.GetCount(); ++i)
            if (array.GetItemPtr(i)->Tag != 0) out.push_back(i);
        return out;
    };
    const auto listed = [&] {
        std::vector<int> out;
        // Walks the tagged list by asking for the next tagged index at or after i + 1 until a
        // negative result, then checks that TaggedCount agrees.
        for (int i = array.NextTagged(0); i >= 0; i = array.NextTagged(i + 1)) out.push_back(i);
        EXPECT_EQ(array.TaggedCount(), static_cast<int>(out.size()));
        return out;
    };
    TDirItem taggedItem;
    taggedItem.FileName = "copied";
    taggedItem.Tag = 1;
    TDirItem plainItem;
    plainItem.FileName = "plain";
    TZADirArray copy;
    struct Step {
        const char* label;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"tagged out of order",
         [&] {
             // 3 is tagged twice and the indexes come out of order; the set that results is 0, 3,
             // 7, 20, 29.
             for (int i : {7, 3, 20, 3, 29, 0}) array.SetTag(i, 1);
         }},
        {"untagged",
         [&] {
             array.SetTag(20, 0);
             // 21 was never tagged, so clearing it must change nothing.
             array.SetTag(21, 0);
         }},
        {"item with a tag set", [&] { array.SetItem(12, taggedItem); }},
        {"tagged item overwritten", [&] { array.SetItem(7, plainItem); }},
        {"items deleted before, at and after tags",
         [&] {
             // Deleting 1 moves the tag at 3 down to 2, and deleting 2 next removes that tagged
             // item; the later tags move down with each delete.
             array.DeleteItem(1);
             array.DeleteItem(2);
             array.DeleteItem(25);
         }},
        {"shrunk below a tag", [&] { array.SetCount(20); }},
        {"grown back over the old tagged slots", [&] { array.SetCount(27); }},
        {"tags cleared",
         [&] {
             array.ClearTags();
             // A Tag of 2 also counts as tagged, since the scan tests only for nonzero.
             array.SetTag(5, 2);
         }},
        {"assigned",
         [&] {
             // The round trip must carry the tags over, including 9, which was set on the copy
             // alone.
             copy.Assign(&array);
             copy.SetTag(9, 1);
             array.Assign(&copy);
         }},
        {"cleared and grown",
         [&] {
             array.SetTag(1, 1);
             array.Clear();
             array.SetCount(3);
         }},
    };
    // The steps add up on one array, and the list is checked against the scan after each one.
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(listed(), scan()) << step.label;
    }
}

} // namespace
} // namespace tarnwick
