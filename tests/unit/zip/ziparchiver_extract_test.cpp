// Extraction and testing: destinations, overwrite rules, failures and their events, passwords,
// cancelling, single items into memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "zip_fixture.h"

namespace tarnwick {
namespace {

using test::buildZip;
using test::FixtureArchive;
using test::FixtureEntry;
using test::MemoryArchive;
using test::TempFolder;

// Each test gets a fresh fixture and so a fresh output folder; every call to open builds a new
// MemoryArchive, so a test that opens twice gets a new archiver with the default handlers and an
// empty failure list.
class ExtractTest : public ::testing::Test {
protected:
    void open(const FixtureArchive& a) {
        // Replacing the pointer destroys the previous MemoryArchive, its archiver and any handlers
        // or options a test set on it, so those must be set again after each open.
        archive = std::make_unique<MemoryArchive>(buildZip(a));
        // BaseDir is set after the constructor has already opened the archive; str() hands out the
        // folder as UTF-8.
        archive->archiver.BaseDir = out.str();
    }
    TZipArchiver& z() { return archive->archiver; }
    std::vector<test::Failure>& failures() { return archive->failures; }
    // Declared before archive, so members are destroyed in reverse order: the archiver goes first,
    // then the folder is removed.
    TempFolder out;
    std::unique_ptr<MemoryArchive> archive;
};

TEST_F(ExtractTest, WritesFilesFoldersAndEmptyItems) {
    FixtureArchive a;
    // Four kinds of item: a deflated top-level file, a 100000-byte deflated file two folders deep,
    // a stored empty file, and a stored folder entry (trailing slash, attribute 0x10).
    a.entries = {{.name = "top.txt", .data = "top level"},
                 {.name = "a/b/c.txt", .data = std::string(100000, 'x')},
                 {.name = "empty.txt", .data = "", .method = 0},
                 {.name = "docs/", .data = "", .method = 0, .attributes = 0x10}};
    open(a);
    int processEvents = 0;
    // Counts process-phase events for the empty item only; the other items may report any number
    // of them.
    z().OnFileProgress = [&](TObject*, const std::string& name, double, TZAProcessOperation, TZAProgressPhase phase,
                             bool&) {
        if (phase == ppProcess && name == "empty.txt") ++processEvents;
    };
    z().ExtractFiles("*", 63, "");
    EXPECT_TRUE(failures().empty());
    EXPECT_EQ(out.read("top.txt"), "top level");
    EXPECT_EQ(out.read("a/b/c.txt"), std::string(100000, 'x'));
    EXPECT_EQ(out.read("empty.txt"), "");
    EXPECT_EQ(processEvents, 0) << "an empty item has no data blocks";
    EXPECT_TRUE(std::filesystem::is_directory(out.path() / "docs"));
    std::uint32_t dosDateTime = 0;
    ASSERT_TRUE(zaos::fileDosDateTime(out.file("top.txt"), dosDateTime));
    // The fixture's default date 0x5A21 and time 0x6000 come back packed date-high as 0x5A216000,
    // so the item's time is set on the written file.
    EXPECT_EQ(dosDateTime, 0x5A216000u);
}

// The item's attributes, as far as a file can carry them, are set on the written file; the high
// half (the Unix mode of archives made there) is not.
TEST_F(ExtractTest, ExtractedFilesCarryTheItemsAttributes) {
#ifdef _WIN32
    // Read-only, hidden, system. Not archive: Wine shows it on every file whatever was set.
    const std::uint32_t shown = 0x07;
#else
    const std::uint32_t shown = 0x01; // read-only is the one a mode carries
#endif
    struct Case {
        const char* name;
        std::uint32_t attributes;
        std::uint32_t expected;
    };
    // Worked cases: 0x81240000 | 0x21 keeps only 0x21 because the high half is ignored; 0x81B60000
    // has an empty low half and gives 0; 0x120 gives 0x20, so the 0x100 bit is not carried to the
    // file.
    const Case cases[] = {
        {"archive.txt", 0x20, 0x20},         {"none.txt", 0x00, 0x00},       {"readonly.txt", 0x21, 0x21},
        {"hidden.txt", 0x22, 0x22},          {"system.txt", 0x24, 0x24},     {"unix.txt", 0x81240000u | 0x21, 0x21},
        {"unixmode.txt", 0x81B60000u, 0x00}, {"temporary.txt", 0x120, 0x20},
    };
    FixtureArchive a;
    for (const Case& c : cases)
        a.entries.push_back({.name = c.name, .data = std::string("data of ") + c.name, .attributes = c.attributes});
    // With SetAttributes off every file is expected to look like a plain 0x20 file, masked by
    // shown, whatever the item held; on Windows that means none of read-only, hidden or system.
    for (const bool setAttributes : {true, false}) {
        // Reopening gives a new archiver, so the option is set again on each pass.
        open(a);
        z().Options.SetAttributes = setAttributes;
        z().ExtractFiles("*", 63, "");
        EXPECT_TRUE(failures().empty());
        for (const Case& c : cases) {
            EXPECT_EQ(out.read(c.name), std::string("data of ") + c.name) << c.name;
            const std::uint32_t got = zaos::fileAttributes(out.file(c.name));
            const std::uint32_t expected = setAttributes ? c.expected : 0x20;
            EXPECT_EQ(got & shown, expected & shown) << c.name << (setAttributes ? "" : " (attributes not set)");
            // Read-only is cleared before removing, where a read-only file may refuse deletion,
            // since the next pass writes the same names again.
            zaos::setFileAttributes(out.file(c.name), 0x20);
            std::filesystem::remove(out.file(c.name));
        }
    }
}

TEST_F(ExtractTest, WithoutCreateDirsEverythingLandsInTheDestination) {
    FixtureArchive a;
    a.entries = {{.name = "a/b/c.txt", .data = "deep"}, {.name = "docs/", .data = "", .method = 0, .attributes = 0x10}};
    open(a);
    // With CreateDirs off the path part of each name is dropped: a/b/c.txt lands as c.txt, and the
    // folder entry docs/ makes nothing at all.
    z().Options.CreateDirs = false;
    z().ExtractFiles("*", 63, "");
    EXPECT_EQ(out.read("c.txt"), "deep");
    EXPECT_FALSE(std::filesystem::exists(out.path() / "a"));
    EXPECT_FALSE(std::filesystem::exists(out.path() / "docs"));
}

// A destination given relative to the current folder is made as needed, however short its name:
// a name of one or two characters is a folder like any other, not a drive.
TEST_F(ExtractTest, ShortRelativeDestinationsAreMadeInTheCurrentFolder) {
    FixtureArchive a;
    a.entries = {{.name = "d/a.txt", .data = "nested"}};
    // The current folder is moved into out so the relative destinations land there and out.read
    // finds them; it is put back after the loop.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(out.path());
    // "x" and "x1" are short enough to be taken for drive names; "ab/cd" needs two nested folders
    // made.
    for (const char* destination : {"x", "x1", "ab/cd"}) {
        SCOPED_TRACE(destination);
        open(a);
        // Overrides the absolute BaseDir that open set.
        z().BaseDir = destination;
        z().ExtractFiles("*", 63, "");
        EXPECT_TRUE(failures().empty());
        EXPECT_EQ(out.read(std::string(destination) + "/d/a.txt"), "nested");
    }
    std::filesystem::current_path(previous);
}

// The folders an item needs are made when its file is; a file standing where one of them must go
// fails that item with error 20 (cannot create the folder) and leaves the file alone, while items
// into folders that are there, or that can be made, still arrive.
TEST_F(ExtractTest, AFileWhereAnItemsFolderMustGoFailsWith20) {
    FixtureArchive a;
    a.entries = {{.name = "there/a.txt", .data = "into a folder that is there"},
                 {.name = "blocked/deeper/b.txt", .data = "cannot arrive"},
                 {.name = "new/deeper/c.txt", .data = "into folders made for it"}};
    open(a);
    std::filesystem::create_directory(out.path() / "there");
    // A plain file named blocked stands where the folder blocked must go for blocked/deeper/b.txt.
    out.write("blocked", "in the way");
    z().ExtractFiles("*", 63, "");
    ASSERT_EQ(failures().size(), 1u);
    // The failure event reports the name with backslash separators, not the slashes stored in the
    // archive.
    EXPECT_EQ(failures()[0].name, "blocked\\deeper\\b.txt");
    EXPECT_EQ(failures()[0].native, 20);
    EXPECT_EQ(out.read("blocked"), "in the way");
    EXPECT_EQ(out.read("there/a.txt"), "into a folder that is there");
    EXPECT_EQ(out.read("new/deeper/c.txt"), "into folders made for it");
}

// Names from the archive never leave the destination folder; the failure event gets error 19.
TEST_F(ExtractTest, NamesThatEscapeTheDestinationFailWith19) {
    // Every one of these names is expected to be refused; the list mixes parent steps, absolute
    // paths in both separator styles, drive-prefixed forms and a UNC form.
    const char* escaping[] = {"../evil.txt",
                              "a/../../evil.txt",
                              "/abs/evil.txt",
                              "\\abs\\evil.txt",
                              "C:evil.txt",
                              "C:/evil.txt",
                              "\\\\server\\share\\evil.txt",
                              "a/..",
                              ".. /evil.txt",
                              "a/.../../evil.txt"};
    FixtureArchive a;
    // Each goes in through storedName, so its raw bytes are written in both headers and the name
    // "x" is never used.
    for (const char* name : escaping)
        a.entries.push_back({.name = "x", .data = "bad", .storedName = std::string(name)});
    // a/../fine.txt resolves to fine.txt inside the destination, so it must still be extracted.
    a.entries.push_back({.name = "a/../fine.txt", .data = "fine"});
    open(a);
    // The names are loaded as stored (backslashes become slashes).
    TempFolder inner;
    // The destination is one level below a separate TempFolder, so a name that climbs one level,
    // such as ../evil.txt, would land in inner itself and be caught by the scan below.
    z().BaseDir = (inner.path() / "dest").string();
    z().ExtractFiles("*", 63, "");
    // Exactly one failure per escaping name and none for fine.txt.
    ASSERT_EQ(failures().size(), std::size(escaping));
    for (const test::Failure& f : failures()) {
        EXPECT_EQ(f.native, 19) << f.name;
        EXPECT_NE(f.message.find("Cannot create file"), std::string::npos) << f.message;
    }
    EXPECT_EQ(inner.read("dest/fine.txt"), "fine");
    // Walks all of inner, so an escaped file anywhere below it is caught; files that went further
    // up are not seen by this scan.
    for (const auto& e : std::filesystem::recursive_directory_iterator(inner.path())) {
        EXPECT_NE(e.path().filename(), "evil.txt") << e.path();
    }
}

TEST_F(ExtractTest, HandlerChosenFullPathIsHonoured) {
    FixtureArchive a;
    a.entries = {{.name = "x.txt", .data = "moved"}};
    open(a);
    TempFolder elsewhere;
    // An absolute UTF-8 path in another TempFolder, outside BaseDir.
    const std::string target = elsewhere.file("chosen.txt");
    // The handler swaps the name for a full path; the item is written there as given and nothing
    // appears under BaseDir.
    z().OnExtractFile = [&](TObject*, std::string& name, std::uint32_t&, const std::string&) { name = target; };
    z().ExtractFiles("*", 63, "");
    EXPECT_TRUE(failures().empty());
    EXPECT_EQ(elsewhere.read("chosen.txt"), "moved");
    EXPECT_FALSE(out.read("x.txt").has_value());
}

TEST_F(ExtractTest, OverwriteModesAndReadOnlyFiles) {
    struct Case {
        const char* label;
        TZAOverwriteMode mode;
        bool replaceReadOnly;
        bool readOnly;
        std::uint16_t itemDate; // existing file is written with the item's default date first
        bool replaced;
    };
    // Worked dates: the month field (bits 5 to 8) of 0x5A21 is 1 and of 0x5A41 is 2, so that item
    // is a month newer than the existing file, which got 0x5A21 from the first extraction; 0x5A01
    // has month 0 and compares older. The prompt case is declined by MemoryArchive's default
    // OnConfirmOverwrite.
    const Case cases[] = {
        {"always", omAlways, true, false, 0x5A21, true},
        {"never", omNever, true, false, 0x5A21, false},
        {"prompt declined by the test handler", omPrompt, true, false, 0x5A21, false},
        {"if newer, equal times", omIfNewer, true, false, 0x5A21, false},
        {"if newer, newer item", omIfNewer, true, false, 0x5A41, true},
        {"if older, older item", omIfOlder, true, false, 0x5A01, true},
        {"if older, newer item", omIfOlder, true, false, 0x5A41, false},
        {"read-only replaced", omAlways, true, true, 0x5A21, true},
        {"read-only kept", omAlways, false, true, 0x5A21, false},
    };
    for (const Case& c : cases) {
        FixtureArchive first;
        first.entries = {{.name = "f.txt", .data = "old"}};
        // The first extraction writes f.txt with "old" and the default item date, which the second
        // archive's item is compared against.
        open(first);
        z().ExtractFiles("*", 63, "");
        // Attribute value 1 is the read-only bit.
        if (c.readOnly) zaos::setFileAttributes(out.file("f.txt"), 1);
        FixtureArchive second;
        second.entries = {{.name = "f.txt", .data = "new", .dosDate = c.itemDate}};
        open(second);
        z().Options.OverwriteMode = c.mode;
        z().Options.ReplaceReadOnly = c.replaceReadOnly;
        z().ExtractFiles("*", 63, "");
        EXPECT_EQ(out.read("f.txt"), c.replaced ? "new" : "old") << c.label;
        // A kept file is never a failure, not even the read-only one kept because ReplaceReadOnly
        // is off.
        EXPECT_TRUE(failures().empty()) << c.label;
        zaos::setFileAttributes(out.file("f.txt"), 0x20);
        std::filesystem::remove(out.path() / "f.txt");
    }
}

// A new file is made only where its name is free; a name taken in another letter case, or by a
// folder, must still go through the overwrite rules and the failure path.
TEST_F(ExtractTest, ANameTakenInAnotherLetterCaseOrByAFolderIsNotTreatedAsFree) {
    FixtureArchive first;
    first.entries = {{.name = "F.TXT", .data = "old"}, {.name = "taken/", .data = "", .method = 0, .attributes = 0x10}};
    open(first);
    z().ExtractFiles("*", 63, "");
    ASSERT_TRUE(failures().empty());

    FixtureArchive second;
    // f.txt differs from the existing F.TXT only in letter case; "taken" is a file whose name is
    // held by a folder.
    second.entries = {{.name = "f.txt", .data = "new"}, {.name = "taken", .data = "file over a folder"}};
    open(second);
    // omNever keeps the existing F.TXT without a failure; the folder conflict still fails.
    z().Options.OverwriteMode = omNever;
    z().ExtractFiles("*", 63, "");
    std::vector<std::string> names;
    // Listing the folder shows no second file f.txt was made beside F.TXT, which a case-sensitive
    // file system would otherwise allow.
    for (const auto& e : std::filesystem::directory_iterator(out.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"F.TXT", "taken"}));
    EXPECT_EQ(out.read("F.TXT"), "old");
    EXPECT_TRUE(std::filesystem::is_directory(out.path() / "taken"));
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_EQ(failures()[0].name, "taken");
    EXPECT_EQ(failures()[0].native, 19);
}

TEST_F(ExtractTest, CrcMismatchFailsWith8AndDeletesTheFileUnlessCorruptedFilesAreKept) {
    FixtureArchive a;
    // crcOverride writes a wrong CRC in both headers while the data stays intact, so only the
    // check fails.
    a.entries = {{.name = "bad.txt", .data = "payload", .crcOverride = 0x12345678u},
                 {.name = "good.txt", .data = "ok"}};
    open(a);
    z().ExtractFiles("*", 63, "");
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_EQ(failures()[0].name, "bad.txt");
    EXPECT_EQ(failures()[0].native, 8);
    EXPECT_EQ(failures()[0].code, 4);
    // The message starts with the archiver's Name, set to ZipArchiver1 by MemoryArchive, and ends
    // with the native error padded to five digits.
    EXPECT_EQ(
        failures()[0].message,
        "ZipArchiver1: Invalid size or check sum of file or unsupported compression format - Native error: 00008");
    // The failed file is deleted, while good.txt after it still arrives because the default
    // handler ignores the failure.
    EXPECT_FALSE(out.read("bad.txt").has_value());
    EXPECT_EQ(out.read("good.txt"), "ok");

    failures().clear();
    // With ExtractCorruptedFiles the same item is written despite the mismatch and no failure is
    // raised.
    z().ExtractCorruptedFiles = true;
    z().ExtractFiles("bad.txt", 63, "");
    EXPECT_TRUE(failures().empty());
    EXPECT_EQ(out.read("bad.txt"), "payload");
}

TEST_F(ExtractTest, FailureActionsRetryIgnoreAndAbort) {
    FixtureArchive a;
    a.entries = {{.name = "1.txt", .data = "one", .crcOverride = 1u}, {.name = "2.txt", .data = "two"}};
    open(a);
    int calls = 0;
    // Worked: calls 1 and 2 see ++calls values 1 and 2, below 3, and retry 1.txt; call 3 sees 3
    // and aborts before 2.txt.
    z().OnProcessFileFailure = [&](TObject*, const std::string&, TZAProcessOperation, int, int, const std::string&,
                                   TZAAction& action) { action = ++calls < 3 ? fxaRetry : fxaAbort; };
    z().ExtractFiles("*", 63, "");
    EXPECT_EQ(calls, 3) << "retried twice, then aborted";
    EXPECT_FALSE(out.read("2.txt").has_value()) << "abort ends the batch";
}

TEST_F(ExtractTest, UnsupportedMethodsAndDeflate64) {
    FixtureArchive a;
    // The fixture stores the data of other methods as given; both items are refused and reported
    // in archive order.
    a.entries = {{.name = "d64.bin", .data = "x", .method = 9}, {.name = "bz2.bin", .data = "x", .method = 12}};
    open(a);
    z().ExtractFiles("*", 63, "");
    ASSERT_EQ(failures().size(), 2u);
    // Method 9 gets its own native error 55 and code 32, while method 12 falls to the general
    // error 8.
    EXPECT_EQ(failures()[0].native, 55);
    EXPECT_EQ(failures()[0].code, 32);
    EXPECT_EQ(failures()[0].message, "Deflate64 compression method is not supported - Native error: 00055");
    EXPECT_EQ(failures()[1].native, 8);
}

TEST_F(ExtractTest, ComponentsOwnBlockFormatStoredAndZlibBlocks) {
    // Builds an item in the component's block layout: a 50-byte header with block size 4 at offset
    // 0, total size 10 at 8, block count 3 at 16, the compression kind at 20, a compressed flag at
    // 21 and 0xFFFF at 22, then each block prefixed by its 32-bit length.
    auto blockItem = [](bool compressed) {
        std::string header(50, '\0');
        storeLE32(&header[0], 4);  // block size
        storeLE32(&header[8], 10); // total size
        storeLE32(&header[16], 3); // blocks
        header[20] = caZLIB;
        header[21] = compressed ? 1 : 0;
        storeLE16(&header[22], 0xFFFF);
        std::string body = header;
        // Worked: 10 bytes in blocks of 4 give parts of 4, 4 and 2 bytes, hence three blocks.
        for (const std::string part : {"0123", "4567", "89"}) {
            std::string data = part;
            if (compressed) {
                // compress writes zlib-wrapped data, not the raw deflate the fixture uses;
                // compressBound sizes the buffer and size shrinks to the real length.
                uLongf size = compressBound(static_cast<uLong>(part.size()));
                data.assign(size, '\0');
                compress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(part.data()),
                         static_cast<uLong>(part.size()));
                data.resize(size);
            }
            test::put32(body, static_cast<std::uint32_t>(data.size()));
            body += data;
        }
        return body;
    };
    FixtureArchive a;
    for (bool compressed : {false, true}) {
        FixtureEntry e{.name = compressed ? "zlib.bin" : "stored.bin", .data = "0123456789", .method = 253};
        // The payload replaces the body, while the CRC still covers 0123456789.
        e.payload = blockItem(compressed);
        a.entries.push_back(e);
    }
    // The same method with versionNeeded 10 and a raw one-byte body is expected to be refused,
    // thrown from ExtractToString with native error 8.
    a.entries.push_back({.name = "old.bin", .data = "x", .method = 253, .versionNeeded = 10});
    open(a);
    std::string text;
    z().ExtractToString("stored.bin", text);
    EXPECT_EQ(text, "0123456789");
    z().ExtractToString("zlib.bin", text);
    EXPECT_EQ(text, "0123456789");
    try {
        z().ExtractToString("old.bin", text);
        ADD_FAILURE();
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 8);
    }
}

TEST_F(ExtractTest, PasswordsAreAskedUntilRightOrSkipped) {
    FixtureArchive a;
    // later.txt has a data descriptor, so the fixture builds its encryption header with the time's
    // high byte as check byte.
    a.entries = {{.name = "secret.txt", .data = "classified", .password = "right"},
                 {.name = "later.txt", .data = "also secret", .password = "right", .descriptor = true}};
    open(a);
    std::vector<std::string> offered = {"wrong", "right"};
    int asked = 0;
    // Checking the name shows the event fires only for secret.txt: the accepted password is reused
    // for later.txt.
    z().OnPassword = [&](TObject*, const std::string& name, std::string& password, bool& skip) {
        EXPECT_EQ(name, "secret.txt");
        // Worked: the first call offers "wrong", which fails and asks again; the second offers
        // "right"; a third call would skip.
        if (asked < static_cast<int>(offered.size())) {
            password = offered[static_cast<std::size_t>(asked++)];
        } else {
            skip = true;
        }
    };
    z().ExtractFiles("*", 63, "");
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(failures().empty());
    EXPECT_EQ(out.read("secret.txt"), "classified");
    EXPECT_EQ(out.read("later.txt"), "also secret") << "the entered password stays for the next items";

    // Skipping: no failure, no file.
    open(a);
    // This open brings back MemoryArchive's handler, which skips every password; skipping raises
    // no failure.
    z().ExtractFiles("*", 63, "");
    EXPECT_TRUE(failures().empty());
    std::filesystem::remove(out.path() / "secret.txt");
    // With secret.txt removed, a skipped item must not be written again.
    open(a);
    z().ExtractFiles("secret.txt", 63, "");
    EXPECT_FALSE(out.read("secret.txt").has_value());
}

TEST_F(ExtractTest, PasswordValidation) {
    FixtureArchive a;
    a.entries = {{.name = "secret.txt", .data = "classified", .password = "right"},
                 {.name = "plain.txt", .data = "open"}};
    open(a);
    EXPECT_TRUE(z().IsFilePasswordValid("secret.txt", "right"));
    EXPECT_FALSE(z().IsFilePasswordValid("secret.txt", "wrong"));
    EXPECT_TRUE(z().IsFilePasswordValid("plain.txt", "anything"));
    // The trial password is not kept in the archiver's Password.
    EXPECT_TRUE(z().Password.empty()) << "the trial password is not kept";
    try {
        // An unknown name throws rather than returning false.
        z().IsFilePasswordValid("none.txt", "x");
        ADD_FAILURE();
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 42);
    }
}

TEST_F(ExtractTest, CancelInFileProgressDeletesThePartAndStillEndsOverallProgress) {
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 13);
    FixtureArchive a;
    // big.bin is stored (method 0), so its 3 MiB are copied as they are.
    a.entries = {{.name = "big.bin", .data = big, .method = 0}, {.name = "next.txt", .data = "next"}};
    open(a);
    std::vector<TZAProgressPhase> overall;
    z().OnOverallProgress = [&](TObject*, double, TZAProcessOperation, TZAProgressPhase phase, bool&) {
        // Only start and end phases are kept, so the check ignores how many process steps ran.
        if (phase != ppProcess) overall.push_back(phase);
    };
    z().OnFileProgress = [&](TObject*, const std::string&, double progress, TZAProcessOperation, TZAProgressPhase phase,
                             bool& cancel) {
        // Cancels at the first process step with progress above zero; the partial big.bin must be
        // deleted and next.txt never started.
        if (phase == ppProcess && progress > 0) cancel = true;
    };
    z().ExtractFiles("*", 63, "");
    EXPECT_FALSE(out.read("big.bin").has_value());
    EXPECT_FALSE(out.read("next.txt").has_value());
    // Overall progress still gets its end phase after the cancel.
    EXPECT_EQ(overall, (std::vector<TZAProgressPhase>{ppStart, ppEnd}));
    // Cancelling is not reported as a failure.
    EXPECT_TRUE(failures().empty());
}

TEST_F(ExtractTest, TestingLeavesNoTemporaryFiles) {
    FixtureArchive a;
    // b.txt carries a wrong CRC of 7.
    a.entries = {{.name = "a.txt", .data = "alpha"}, {.name = "b.txt", .data = "bravo", .crcOverride = 7u}};
    open(a);
    TempFolder temp;
    z().TempDir = temp.str();
    z().TestFiles("*", 63, "");
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_EQ(failures()[0].name, "b.txt");
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    // The temporary name sits directly in TempDir: the first "FC" is expected right after TempDir
    // and one separator, so for a 10-character TempDir at index 11.
    EXPECT_EQ(z().GetTempFileName().find("FC"), temp.str().size() + 1);
}

TEST_F(ExtractTest, TestingNeedsNoPlaceForFiles) {
    // Items are decoded into nothing: a temporary folder that cannot take a file changes no result.
    FixtureArchive a;
    a.entries = {{.name = "a.txt", .data = std::string(200000, 'a')},
                 {.name = "b.txt", .data = "bravo", .crcOverride = 7u},
                 {.name = "c.bin", .data = "stored", .method = 0}};
    open(a);
    TempFolder temp;
    // A folder that does not exist; the test expects it never to be made.
    z().TempDir = (temp.path() / "missing").string();
    std::vector<std::string> tested;
    z().OnFileProgress = [&](TObject*, const std::string& name, double, TZAProcessOperation operation,
                             TZAProgressPhase phase, bool&) {
        // Records each item that reaches the end of testing.
        if (phase == ppEnd && operation == poTest) tested.push_back(name);
    };
    z().TestFiles("*", 63, "");
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_EQ(failures()[0].name, "b.txt");
    EXPECT_EQ(failures()[0].native, 8) << "a checksum failure, not a file that could not be made";
    // All three items reach ppEnd in archive order, including the one that failed.
    EXPECT_EQ(tested, (std::vector<std::string>{"a.txt", "b.txt", "c.bin"}));
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(ExtractTest, SingleItemsIntoMemory) {
    FixtureArchive a;
    a.entries = {{.name = "dir/item.txt", .data = "0123456789"}};
    open(a);
    std::string text;
    try {
        z().ExtractToString("missing.txt", text);
        ADD_FAILURE();
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 15);
        EXPECT_EQ(e.Message, "ZipArchiver1: File \"missing.txt\" not found - Native error: 00015");
    }
    // A bare file name does not match the item stored as dir/item.txt.
    EXPECT_THROW(z().ExtractToString("item.txt", text), EZAException)
        << "single items are looked up by their full path";
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    // Worked: a count of 4 copies "0123" and leaves the other 8 bytes as '#'.
    z().ExtractToBuffer("dir/item.txt", buffer, 4);
    EXPECT_EQ(std::string(buffer, 12), "0123########") << "nothing written past the count";
    // 11 bytes are more than the 10-byte item holds, so the read throws EReadError.
    EXPECT_THROW(z().ExtractToBuffer("dir/item.txt", buffer, 11), EReadError);
    TMemoryStream stream;
    // After Write the stream position is 5, so the item is appended after "head:".
    stream.Write("head:", 5);
    // The backslash form finds the item stored with a slash.
    z().ExtractToStream("dir\\item.txt", &stream);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 15), "head:0123456789");
}

TEST_F(ExtractTest, InflatedDataBeyondTheDeclaredSizeStops) {
    FixtureArchive a;
    FixtureEntry e{.name = "bomb.bin", .data = std::string(10 << 20, '\0')};
    a.entries = {e};
    std::string bytes = buildZip(a);
    // The uncompressed size sits at offset 24 of the central header: after the signature, two
    // versions, flags, method, time, date, CRC and compressed size.
    const std::size_t central = bytes.find("PK\x01\x02");
    // Only the central size is lowered to 1000; the local header still declares the full 10 MiB.
    storeLE32(&bytes[central + 24], 1000); // declare 1000 bytes
    archive = std::make_unique<MemoryArchive>(bytes);
    TMemoryStream sink;
    EXPECT_THROW(archive->archiver.ExtractToStream("bomb.bin", &sink), EZAException);
    // At most 2 MiB may reach the sink, far below the 10 MiB the data would inflate to.
    EXPECT_LE(sink.GetSize(), 2 << 20);
}

} // namespace
} // namespace tarnwick
