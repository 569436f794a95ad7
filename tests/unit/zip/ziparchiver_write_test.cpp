// The writing side through our own reader: compression at every level, encryption with a fixed
// random source, names, comments, ZIP64, appending in place, and rollback to the exact old bytes.
#include <gtest/gtest.h>

#include <stdexcept>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#endif

#include "zip_fixture.h"

namespace tarnwick {
namespace {

using test::buildZip;
using test::FixedRandom;
using test::FixtureArchive;
using test::TempFolder;

constexpr std::uint32_t kWhen = 0x5A216000; // 2025-01-01 12:00:00

// Text-like data that deflates well, mixed with noise that does not.
std::string mixedData(std::size_t size, unsigned seed) {
    // Builds a deterministic test payload: the same size and seed always give the same string,
    // which is what lets the tests rebuild the expected data and compare it with what reads back.
    std::string s;
    s.reserve(size);
    // The +1 keeps seed 0 from starting the generator at 0. Unsigned arithmetic wraps modulo 2^32,
    // so the multiplication never overflows into undefined behaviour.
    std::uint32_t x = seed * 2654435761u + 1;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        // The top four bits range over 0..15. Values 0..9 append a compressible text line and
        // 10..15 append 16 noise bytes, so roughly ten steps in sixteen produce text.
        if ((x >> 28) < 10) {
            s += "the quick brown fox " + std::to_string(x % 97) + "\n";
        } else {
            // The loop runs for i below 16, so i % 24 is just i. Each byte is x shifted by one
            // more bit, and neighbouring bytes share most of their bits.
            for (int i = 0; i < 16; ++i) s += static_cast<char>((x >> (i % 24)) & 0xFF);
        }
    }
    // The last chunk usually overshoots the target; resize trims the result to exactly size bytes.
    s.resize(size);
    return s;
}

// A memory stream on a disk of limited capacity: writes past it fail, as on a full disk.
class FillingStream final : public TStream {
public:
    std::size_t Read(void* b, std::size_t n) override { return inner.Read(b, n); }
    // Only writes are limited. Reads, SetSize and positioning pass straight through, so a test can
    // preload the stream and then lower the capacity.
    std::size_t Write(const void* b, std::size_t n) override {
        // A negative capacity, the default -1, means no limit.
        if (capacity < 0) return inner.Write(b, n);
        // The room left is capacity minus the current position, clamped at zero. For example,
        // capacity 100, position 90 and a 30-byte write store 10 bytes and return 10; that short
        // count is how the full disk shows itself.
        const std::int64_t room = std::max<std::int64_t>(capacity - inner.GetPosition(), 0);
        return inner.Write(b, std::min<std::size_t>(n, static_cast<std::size_t>(room)));
    }
    std::int64_t GetPosition() const override { return inner.GetPosition(); }
    void SetPosition(std::int64_t p) override { inner.SetPosition(p); }
    std::int64_t GetSize() override { return inner.GetSize(); }
    void SetSize(std::int64_t s) override { inner.SetSize(s); }
    std::string bytes() const {
        // GetSize is not const on the stream, hence the const_cast. The copy covers the whole
        // stream whatever the current position is.
        return std::string(inner.Memory(), inner.Memory() + const_cast<TMemoryStream&>(inner).GetSize());
    }
    // Public so a test can seed the contents directly without going through the capacity check.
    TMemoryStream inner;
    std::int64_t capacity = -1; // -1: unlimited
};

std::string bytesOf(TMemoryStream& m) {
    // Copies every byte from the start regardless of the stream position, so it can be compared
    // with an earlier snapshot.
    return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.GetSize()));
}

class WriteTest : public ::testing::Test {
protected:
    // Every test's archiver z gets the same random source and handlers. setUp is separate so a
    // test can apply it to another archiver as well.
    WriteTest() { setUp(z); }
    void setUp(TZABaseArchiver& a) {
        a.Name = "ZipArchiver1";
        // A fixed random source makes the encryption headers, and with them the archive bytes,
        // repeatable from run to run.
        a.SetRandomSource(&random);
        // Each failure report is recorded as (name, native code) and answered with failureAnswer.
        // The answer is read at the time of the call, so a test can switch it between actions.
        a.OnProcessFileFailure = [this](TObject*, const std::string& name, TZAProcessOperation, int native, int,
                                        const std::string&, TZAAction& action) {
            failures.push_back({name, native});
            action = failureAnswer;
        };
        // Password requests are always skipped, so no test blocks waiting for input.
        a.OnPassword = [](TObject*, const std::string&, std::string&, bool& skip) { skip = true; };
    }
    // Reopens the written bytes with a fresh reader and returns every item's data by name.
    std::map<std::string, std::string> readBack(TStream& stream, const std::string& password = "") {
        // A fresh reader, so the result depends only on the bytes in the stream and not on the
        // writer's in-memory directory.
        TZipArchiver reader(nullptr);
        reader.Password = password;
        reader.OnPassword = [](TObject*, const std::string&, std::string&, bool& skip) { skip = true; };
        // Opened with false, as for an existing archive; the writers pass true when they start a
        // new one.
        reader.OpenArchive(&stream, false);
        std::map<std::string, std::string> items;
        const TZADirArray& d = reader.DirManager()->CentralDir;
        for (int i = 0; i < d.GetCount(); ++i) {
            const std::string name = d.GetItemPtr(i)->FileName;
            std::string data;
            // Folders are not extracted and map to an empty string. Entries with the same name
            // collapse into one map key.
            if (!d.GetItemPtr(i)->IsFolder()) reader.ExtractToString(name, data);
            items[name] = data;
        }
        reader.CloseArchive();
        return items;
    }
    // Declared before z, so it outlives the archiver that holds a pointer to it: members are
    // destroyed in reverse order.
    FixedRandom random;
    TMemoryStream memory; // before the archiver, which may still write to it when it closes
    TZipArchiver z{nullptr};
    std::vector<std::pair<std::string, int>> failures;
    // The default answer lets the archiver skip a failing item and carry on.
    TZAAction failureAnswer = fxaIgnore;
    TempFolder dir;
};

TEST_F(WriteTest, EveryLevelRoundTripsEmptySmallAndMultiBlockData) {
    const std::string big = mixedData(1700000, 3); // more than one input block at every level
    // Level 0 should store the data and levels 1 to 9 should deflate it; every level must read
    // back exactly.
    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        // A fresh stream and archiver for each level, so no level's items leak into the next
        // level's checks.
        TMemoryStream levelMemory;
        TZipArchiver w(nullptr);
        w.OpenArchive(&levelMemory, true);
        w.SetCompressionMode(static_cast<std::uint8_t>(level));
        w.AddFromString("empty.txt", "", 0x20, kWhen);
        w.AddFromString("small.txt", "hello, world", 0x20, kWhen);
        w.AddFromString("big.bin", big, 0x20, kWhen);
        const TZADirArray& d = w.DirManager()->CentralDir;
        ASSERT_EQ(d.GetCount(), 3);
        EXPECT_EQ(d.GetItemPtr(0)->CompressionMethod, 0) << "an empty source is stored";
        EXPECT_EQ(d.GetItemPtr(0)->Crc32, 0u);
        // Method 0 is stored and method 8 is deflated. Only level 0 stores the large item.
        EXPECT_EQ(d.GetItemPtr(2)->CompressionMethod, level == 0 ? 0 : 8);
        EXPECT_EQ(d.GetItemPtr(2)->Crc32, ZACrc32(big.data(), big.size()));
        if (level == 0) {
            // Stored data is copied unchanged, so the compressed size equals the source size.
            EXPECT_EQ(d.GetItemPtr(2)->GetCompressedSize(), static_cast<std::int64_t>(big.size()));
        } else {
            EXPECT_LT(d.GetItemPtr(2)->GetCompressedSize(), static_cast<std::int64_t>(big.size()));
        }
        // Closed before reading back, so the directory and end record are in the stream.
        w.CloseArchive();
        const auto items = readBack(levelMemory);
        EXPECT_EQ(items.at("empty.txt"), "");
        EXPECT_EQ(items.at("small.txt"), "hello, world");
        // Compared with EXPECT_TRUE so a mismatch does not print both 1.7 MB strings.
        EXPECT_TRUE(items.at("big.bin") == big);
    }
}

TEST_F(WriteTest, OneBlockAtLevelSixIsPlainRawDeflate) {
    const std::string data = mixedData(200000, 5);
    z.OpenArchive(&memory, true);
    z.SetCompressionMode(6);
    z.AddFromString("a.bin", data, 0x20, kWhen);
    const TDirItem& item = *z.DirManager()->CentralDir.GetItemPtr(0);
    // The item's data begins after the 30-byte fixed local header plus the 5-byte name "a.bin".
    // That assumes the local header has no extra field, and the slice fails to match if one is
    // there.
    const std::string stored = bytesOf(memory).substr(30 + 5, item.CompressedSize);
    EXPECT_TRUE(stored == test::rawDeflate(data)) << "no zlib header, no Adler-32 trailer";
}

TEST_F(WriteTest, EncryptedArchivesAreByteForByteRepeatableAndOpenWithThePassword) {
    // Each run builds its own archiver but draws from the same fixture random source. The two
    // outputs can only be byte-identical if the encryption headers drawn for them match.
    auto write = [this](TMemoryStream& target) {
        TZipArchiver w(nullptr);
        w.SetRandomSource(&random);
        w.OpenArchive(&target, true);
        // The password is set after opening and before the items are added, so it applies to both
        // items.
        w.Password = "secret";
        w.SetCompressionMode(6);
        w.AddFromString("a.txt", mixedData(5000, 1), 0x20, kWhen);
        w.AddFromString("empty.txt", "", 0x20, kWhen);
        w.CloseArchive();
    };
    TMemoryStream first, second;
    write(first);
    write(second);
    EXPECT_EQ(bytesOf(first), bytesOf(second));

    TZipArchiver reader(nullptr);
    reader.OpenArchive(&first, false);
    const TDirItem& empty = *reader.DirManager()->CentralDir.GetItemPtr(1);
    EXPECT_EQ(empty.CompressedSize, 12u) << "only the encryption header";
    EXPECT_EQ(empty.CompressionMethod, 0);
    // Checks the password against the item without extracting it; a wrong password must be
    // rejected.
    EXPECT_TRUE(reader.IsFilePasswordValid("a.txt", "secret"));
    EXPECT_FALSE(reader.IsFilePasswordValid("a.txt", "wrong"));
    reader.CloseArchive();
    // A full extraction with the password must rebuild the 5000 bytes that went in.
    EXPECT_EQ(readBack(first, "secret").at("a.txt"), mixedData(5000, 1));
}

TEST_F(WriteTest, NamesAndCommentsRoundTrip) {
    struct Case {
        std::string name;
        bool utf8Flag;
    };
    const Case cases[] = {
        {"plain/a.txt", false}, // ASCII: stored as it is
        // Anything beyond ASCII: UTF-8 with bit 11, whether a code page holds it or not.
        {"caf\xC3\xA9.txt", true},                                                            // café
        {"price \xE2\x82\xAC list.txt", true},                                                // €
        {"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1/\xE6\x97\xA5 \xF0\x9F\x98\x80.txt", true}, // Ωμέγα/日 😀
    };
    z.OpenArchive(&memory, true);
    // Every name gets the same one-byte body; only the name handling is under test.
    for (const Case& c : cases) z.AddFromString(c.name, "x", 0x20, kWhen);
    z.ChangeFilesComment("plain/a.txt", "item comment");
    z.SetFileComment("archive comment");
    z.CloseArchive();

    TZipArchiver reader(nullptr);
    // A separate reader parses the written directory, so flags and names come from the bytes and
    // not from the writer's memory.
    reader.OpenArchive(&memory, false);
    const TZADirArray& d = reader.DirManager()->CentralDir;
    ASSERT_EQ(d.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(d.GetItemPtr(i)->FileName, cases[i].name);
        // Only the non-ASCII names should carry bit 11.
        EXPECT_EQ((d.GetItemPtr(i)->GeneralPurposeBitFlag & 0x0800) != 0, cases[i].utf8Flag);
        // RawFileName is the name as stored. It equals the UTF-8 input for every case, ASCII
        // included.
        EXPECT_EQ(d.GetItemPtr(i)->RawFileName, cases[i].name) << "stored as UTF-8";
        // Info-ZIP's unzip reads names of MS-DOS entries as OEM even under bit 11: those are NTFS's.
        EXPECT_EQ(d.GetItemPtr(i)->VersionMadeBy, cases[i].utf8Flag ? 0x0B14 : 20);
    }
    EXPECT_EQ(d.GetItemPtr(0)->FileComment, "item comment");
    EXPECT_EQ(reader.GetFileComment(), "archive comment");
}

TEST_F(WriteTest, Zip64AlwaysOnTheBaseArchiverWritesZip64RecordsThatReadBack) {
    TZABaseArchiver base(nullptr);
    // The base archiver gets the same random source and handlers as z.
    setUp(base);
    base.UseZipSignatures = true;
    // ZIP64 is forced even for tiny items, where it is not needed.
    base.SetZip64Mode(zmAlways);
    base.OpenArchive(&memory, true);
    base.SetCompressionMode(6);
    base.AddFromString("a.txt", "zip64 data", 0x20, kWhen);
    base.AddFromString("b.txt", "more", 0x20, kWhen);
    const TDirItem& item = *base.DirManager()->CentralDir.GetItemPtr(0);
    // Under the ZIP64 format the 32-bit size and offset fields hold 0xFFFFFFFF and the real values
    // move into the ZIP64 extra field. That is true even for the first item, whose real offset is
    // 0.
    EXPECT_EQ(item.CompressedSize, 0xFFFFFFFFu);
    EXPECT_EQ(item.RelativeOffsetOfLocalHeader, 0xFFFFFFFFu);
    base.CloseArchive();
    TZABaseArchiver reader(nullptr);
    // The reader needs the same signature setting as the writer to open the archive.
    reader.UseZipSignatures = true;
    reader.OpenArchive(&memory, false);
    EXPECT_TRUE(reader.DirManager()->IsZip64);
    std::string text;
    reader.ExtractToString("b.txt", text);
    EXPECT_EQ(text, "more");
    reader.CloseArchive();
}

// A source that promises more than it delivers.
struct LyingSource final : TStream {
    explicit LyingSource(std::int64_t size) : size_(size) {}
    // Every read returns 0, so the data ends at once, whatever GetSize claims.
    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void*, std::size_t) override { return 0; }
    std::int64_t GetPosition() const override { return 0; }
    void SetPosition(std::int64_t) override {}
    std::int64_t GetSize() override { return size_; }
    void SetSize(std::int64_t) override {}
    std::int64_t size_;
};

TEST_F(WriteTest, SourcesThatCannotBeWrittenAreReportedAndDropped) {
    z.OpenArchive(&memory, true);
    z.AddFromString("kept.txt", "kept", 0x20, kWhen);
    // 4 GiB needs ZIP64, which TZipArchiver leaves off: refused before any data is read. A short
    // read is error 34.
    const std::pair<std::int64_t, int> rows[] = {{0x100000000LL, 43}, {100, 34}};
    for (const auto& [size, code] : rows) {
        SCOPED_TRACE(code);
        // Cleared per row, so each row must produce exactly one report of its own.
        failures.clear();
        LyingSource source(size);
        // Appended after kept.txt on the still-open archive z.
        z.AddFromStream("bad.bin", &source, 0, 0, 0x20, kWhen);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].second, code);
        EXPECT_EQ(z.DirManager()->CentralDir.GetCount(), 1) << "ignored: the item is dropped";
        // Read back while z is still open: after each refused item the existing item must still be
        // intact in the stream.
        EXPECT_EQ(readBack(memory).at("kept.txt"), "kept");
    }
}

// ---- In place, and the way back ------------------------------------------------------------

class InPlaceTest : public WriteTest {
protected:
    // Three items made by another writer, with a comment, in a file.
    void SetUp() override {
        // The three entries vary the layout: two.txt sets method 0 and three.txt uses a data
        // descriptor.
        FixtureArchive a;
        a.entries = {{.name = "one.txt", .data = mixedData(30000, 1)},
                     {.name = "two.txt", .data = mixedData(20000, 2), .method = 0},
                     {.name = "three.txt", .data = mixedData(10000, 3), .descriptor = true}};
        a.comment = "theirs";
        // The exact starting bytes, kept for the rollback and no-change comparisons.
        original = buildZip(a);
        dir.write("a.zip", original);
        z.FileName = dir.file("a.zip");
        // Opened by file name, so every update rewrites a.zip on disk and current() sees the
        // result.
        z.OpenArchive();
    }
    // A missing file reads as "", which then never equals the original bytes.
    std::string current() { return dir.read("a.zip").value_or(""); }
    std::string original;
};

TEST_F(InPlaceTest, AppendingLeavesTheOldItemsBytesAlone) {
    // Taken before the append. Every byte in front of the old directory is old item data, which an
    // append must not touch.
    const std::int64_t directory = z.DirManager()->CentralDirOffset;
    z.AddFromString("four.txt", "appended", 0x20, kWhen);
    const std::string now = current();
    EXPECT_EQ(now.substr(0, static_cast<std::size_t>(directory)),
              original.substr(0, static_cast<std::size_t>(directory)));
    EXPECT_LT(z.LastUpdateBytesWritten(), 2000) << "only the new item and the directory";
    z.CloseArchive();
    // The file's bytes are copied into a memory stream so readBack can use its own reader.
    TMemoryStream m;
    m.Write(now.data(), now.size());
    const auto items = readBack(m);
    EXPECT_EQ(items.size(), 4u);
    // The descriptor item is copied without being rebuilt, yet must still extract.
    EXPECT_EQ(items.at("three.txt"), mixedData(10000, 3)) << "the data descriptor came along";
    EXPECT_EQ(items.at("four.txt"), "appended");
}

TEST_F(InPlaceTest, ReplacingTheFirstItemCopiesTheOthersBack) {
    // Without omAlways the existing one.txt would not be replaced.
    z.Options.OverwriteMode = omAlways;
    // Replacing the first item changes what sits in front of two.txt and three.txt, so both must
    // be carried over intact.
    z.AddFromString("one.txt", "new first", 0x20, kWhen);
    z.CloseArchive();
    TMemoryStream m;
    const std::string now = current();
    m.Write(now.data(), now.size());
    const auto items = readBack(m);
    EXPECT_EQ(items.at("one.txt"), "new first");
    EXPECT_EQ(items.at("two.txt"), mixedData(20000, 2));
    EXPECT_EQ(items.at("three.txt"), mixedData(10000, 3));
}

TEST_F(InPlaceTest, OmNeverKeepsTheArchiveUnchanged) {
    z.Options.OverwriteMode = omNever;
    // Skipped because two.txt already exists.
    z.AddFromString("two.txt", "replacement", 0x20, kWhen);
    // A deletion whose mask matches no item must not rewrite anything either.
    z.DeleteFiles("nothing-matches*", 63, "");
    z.CloseArchive();
    EXPECT_EQ(current(), original);
}

TEST_F(InPlaceTest, EveryFailedUpdateLeavesTheExactOldBytes) {
    // A 3,000,000-byte source, so the cancel and the throw land while its data is being processed
    // rather than before it starts.
    dir.write("src.txt", mixedData(3000000, 9));
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"cancel during the first new item",
         [&] {
             // Cancels at the first progress report of the processing phase.
             z.OnFileProgress = [](TObject*, const std::string&, double, TZAProcessOperation, TZAProgressPhase phase,
                                   bool& cancel) {
                 if (phase == ppProcess) cancel = true;
             };
         },
         [&] { z.AddFiles(dir.file("src.txt"), 63, ""); }},
        {"a vanished source answered with Abort", [&] { failureAnswer = fxaAbort; },
         [&] {
             z.BeginUpdate();
             z.AddFromString("one.txt", "replaced first", 0x20, kWhen); // forces the old items through the tail
             const int i = z.AddFileInit(dir.file("src.txt"), dir.str(), true);
             // Points the queued item at a file that was never written, so reading it fails at
             // EndUpdate. The failure handler answers fxaAbort.
             z.DirManager()->CentralDir.GetItemPtr(i)->SourceFileName = dir.file("gone.txt");
             z.EndUpdate();
         }},
        {"an exception in the middle",
         [&] {
             z.OnFileProgress = [](TObject*, const std::string&, double p, TZAProcessOperation, TZAProgressPhase phase,
                                   bool&) {
                 // Throws at the first report with positive progress during processing, so the
                 // exception leaves the archiver partway through an item.
                 if (phase == ppProcess && p > 0) throw std::runtime_error("handler failed");
             };
         },
         [&] {
             z.Options.OverwriteMode = omAlways;
             z.BeginUpdate();
             z.AddFromString("two.txt", "new two", 0x20, kWhen);
             z.AddFiles(dir.file("src.txt"), 63, "");
             z.EndUpdate();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Reset before each case, so one case's handler or answer cannot affect the next.
        z.OnFileProgress = nullptr;
        failureAnswer = fxaIgnore;
        c.arrange();
        // Exceptions are swallowed: a cancel may end without one, and only the state afterwards is
        // checked.
        try {
            c.act();
        } catch (const std::exception&) {
        }
        // Whichever way the update ended, the file must hold the original bytes.
        EXPECT_EQ(current(), original);
        EXPECT_EQ(z.DirManager()->CentralDir.GetCount(), 3) << "the directory is the old one too";
        // A failed update must not leave the archiver in update mode.
        EXPECT_FALSE(z.GetInUpdate());
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            // A prefix test: rfind with position 0 returns 0 only when the filename starts with
            // "FC". No such file may remain in the folder afterwards.
            EXPECT_NE(e.path().filename().string().rfind("FC", 0), 0u) << "a saved tail was left: " << e.path();
        }
    }
}

TEST_F(InPlaceTest, AVanishedSourceAnsweredWithIgnoreIsDropped) {
    dir.write("keep.txt", "kept");
    z.BeginUpdate();
    // AddFileInit returns the new item's index, which must be valid before its source is changed.
    const int i = z.AddFileInit(dir.file("keep.txt"), dir.str(), true);
    ASSERT_GE(i, 0);
    // The source is swapped for a missing file after queueing, so the failure shows up only when
    // EndUpdate reads it.
    z.DirManager()->CentralDir.GetItemPtr(i)->SourceFileName = dir.file("gone.txt");
    z.AddFromString("extra.txt", "extra", 0x20, kWhen);
    z.EndUpdate();
    ASSERT_EQ(failures.size(), 1u);
    // One report for the vanished file; fxaIgnore then lets extra.txt go through.
    EXPECT_EQ(failures[0].second, 33);
    z.CloseArchive();
    TMemoryStream m;
    const std::string now = current();
    m.Write(now.data(), now.size());
    const auto items = readBack(m);
    // The three old items plus extra.txt; keep.txt is dropped.
    EXPECT_EQ(items.size(), 4u);
    EXPECT_EQ(items.count("keep.txt"), 0u);
    EXPECT_EQ(items.at("extra.txt"), "extra");
}

TEST(WriteRollback, AFullDiskDuringTheDirectoryWriteRestoresTheBytes) {
    FixtureArchive a;
    a.entries = {{.name = "one.txt", .data = "first"}, {.name = "two.txt", .data = "second"}};
    const std::string original = buildZip(a);
    const std::string replacement = mixedData(3000, 7);
    // Opens the existing bytes on the given disk, replaces one.txt in a single update, and answers
    // every failure with fxaAbort.
    auto update = [&](FillingStream& disk) {
        TZipArchiver z(nullptr);
        z.OnProcessFileFailure = [](TObject*, const std::string&, TZAProcessOperation, int, int, const std::string&,
                                    TZAAction& action) { action = fxaAbort; };
        z.OpenArchive(&disk, false);
        z.BeginUpdate();
        z.AddFromString("one.txt", replacement, 0x20, kWhen);
        z.EndUpdate();
        // Only meaningful on the unlimited run, where the update completes.
        const std::int64_t directory = z.DirManager()->CentralDirOffset;
        // Lifted before z goes out of scope, so nothing written while z is destroyed is cut short.
        // This line is not reached if EndUpdate throws.
        disk.capacity = -1;
        return directory;
    };
    // An unlimited run that measures where the new directory starts and how large the finished
    // file is, so each row can aim its cut at one phase.
    FillingStream roomy;
    roomy.inner.Write(original.data(), original.size());
    const std::int64_t directory = update(roomy);
    const std::int64_t full = roomy.inner.GetSize();
    // The disk fills in the new item's data (a failure answered with Abort: rolled back quietly),
    // at the start of the directory, or in the end record (rolled back, and the error raised).
    const std::pair<std::int64_t, bool> rows[] = {
        {static_cast<std::int64_t>(original.size()) + 100, false}, {directory + 5, true}, {full - 3, true}};
    for (const auto& [capacity, raises] : rows) {
        SCOPED_TRACE(capacity);
        // A fresh disk with the original bytes for each row.
        FillingStream disk;
        disk.inner.Write(original.data(), original.size());
        disk.capacity = capacity;
        bool raised = false;
        try {
            update(disk);
        } catch (const std::exception&) {
            raised = true;
        }
        EXPECT_EQ(raised, raises);
        disk.capacity = -1;
        // Every cut point, whether it raised or not, must leave exactly the original bytes.
        EXPECT_EQ(disk.bytes(), original);
    }
}

// ---- Split sets --------------------------------------------------------------------------------

TEST_F(WriteTest, SplitSetsGetTheirVolumeNamesAndReadBack) {
    // 150,000 bytes stored uncompressed: two 65,536-byte volumes take 131,072 bytes, and the
    // remaining 18,928 bytes plus headers and the directory fit in the last file.
    const std::string big = mixedData(150000, 4);
    struct Case {
        bool advanced;
        std::vector<std::string> volumes;
    };
    // 150 kB in volumes of 64 KiB: two full volumes and the last one under the archive's name.
    const Case cases[] = {{false, {"data.Z01", "data.Z02"}}, {true, {"data_001.zip", "data_002.zip"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.advanced);
        // A fresh folder per case, so the volume names of one naming scheme cannot satisfy the
        // other case's checks.
        TempFolder folder;
        TZipArchiver w(nullptr);
        w.FileName = folder.file("data.zip");
        w.SetSpanningMode(smSplitting);
        // Selects between the two naming schemes listed in the cases: numbered .zip names or
        // .Z01-style extensions.
        w.SpanningOptions.AdvancedNaming = c.advanced;
        w.SpanningOptions.VolumeSize = vsCustom;
        w.SpanningOptions.SetCustomVolumeSize(65536);
        w.OpenArchive();
        // Stored, so the item's size, and with it the number of volumes, is known in advance.
        w.SetCompressionMode(0);
        // Both items are written in one pass, so the second follows the first across the volume
        // boundary.
        w.BeginUpdate();
        w.AddFromString("one.bin", big, 0x20, kWhen);
        w.AddFromString("two.txt", "second", 0x20, kWhen);
        w.EndUpdate();
        std::string text;
        // Extracting from the writer itself shows the set can be read right after it is written.
        w.ExtractToString("two.txt", text);
        EXPECT_EQ(text, "second") << "the written set is open for reading";
        w.CloseArchive();
        for (const std::string& v : c.volumes) {
            ASSERT_TRUE(std::filesystem::exists(folder.file(v))) << v;
            EXPECT_EQ(std::filesystem::file_size(folder.file(v)), 65536u) << "full volumes";
        }
        // Only two numbered volumes: the last part goes under the archive's own name.
        EXPECT_FALSE(std::filesystem::exists(folder.file(c.advanced ? "data_003.zip" : "data.Z03")));
        EXPECT_LE(std::filesystem::file_size(folder.file("data.zip")), 65536u);
        TZipArchiver reader(nullptr);
        reader.FileName = folder.file("data.zip");
        reader.OpenArchive(static_cast<std::uint16_t>(0x40));
        // The reader recognises the files as a split set.
        EXPECT_EQ(reader.GetSpanningMode(), smSplitting);
        std::string data;
        reader.ExtractToString("one.bin", data);
        EXPECT_TRUE(data == big);
    }
}

TEST_F(WriteTest, ACancelledVolumeRequestIsError45AndLeavesNoVolumes) {
    TZipArchiver w(nullptr);
    w.FileName = dir.file("set.zip");
    w.SetSpanningMode(smSplitting);
    w.SpanningOptions.VolumeSize = vsCustom;
    w.SpanningOptions.SetCustomVolumeSize(65536);
    int asked = 0;
    // Only the second request, and only for volume 2, is cancelled; the first request is allowed.
    w.OnRequestBlankVolume = [&](TObject*, int number, std::string&, bool& cancel) {
        cancel = ++asked == 2 && number == 2;
    };
    w.OpenArchive();
    w.SetCompressionMode(0);
    try {
        // 100,000 stored bytes cannot fit in one 65,536-byte volume, so a second volume must be
        // requested.
        w.AddFromString("big.bin", mixedData(100000, 8), 0x20, kWhen);
        // Reached only if no exception is thrown.
        ADD_FAILURE();
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 45);
    }
    EXPECT_EQ(asked, 2);
    // The cancelled write must also remove the volume it had already finished.
    EXPECT_FALSE(std::filesystem::exists(dir.file("set_001.zip")));
    // The item that failed is not kept in the directory.
    EXPECT_EQ(w.DirManager()->CentralDir.GetCount(), 0);
}

// ---- Disk full ----------------------------------------------------------------------------------

// A set whose first volume fits and whose second asks for more than any disk here has free:
// every later volume runs into the disk-full question.
struct DiskFullSet {
    explicit DiskFullSet(TZASpanningMode mode) {
        w.FileName = folder.file("set.zip");
        w.SetSpanningMode(mode);
        w.SpanningOptions.AdvancedNaming = true;
        // The first volume holds 65,536 bytes. Every later one is 2^60 bytes, the
        // 1152921504606846976 shown in the terminal test's message.
        w.SpanningOptions.FirstVolumeSize = 65536;
        w.SpanningOptions.VolumeSize = vsCustom;
        w.SpanningOptions.SetCustomVolumeSize(std::int64_t{1} << 60);
        // Spanned disks are asked for; the answer is always "inserted".
        w.OnRequestBlankVolume = [](TObject*, int, std::string&, bool& cancel) { cancel = false; };
    }
    // The native code the write ended with (0: it did not fail).
    int write() {
        // Each call opens the set and stores, so the volume sizes alone decide where the data
        // splits.
        w.OpenArchive();
        w.SetCompressionMode(0);
        try {
            w.AddFromString("big.bin", mixedData(100000, 3), 0x20, kWhen);
        } catch (const EZAException& e) {
            // The native code of the failure, compared by the tests.
            return e.NativeError;
        }
        return 0;
    }
    bool leftVolumes() const {
        // After a failed write neither the first nor the second numbered volume may exist.
        return std::filesystem::exists(folder.file("set_001.zip")) ||
               std::filesystem::exists(folder.file("set_002.zip"));
    }
    TempFolder folder;
    TZipArchiver w{nullptr};
};

TEST(DiskFull, AHandlerGetsTheVolumeAndNameAndItsCancelEndsTheWrite) {
    // The same handler contract is checked for split and for spanned sets.
    for (const TZASpanningMode mode : {smSplitting, smSpanning}) {
        DiskFullSet set(mode);
        std::vector<std::pair<int, std::string>> asked;
        set.w.OnDiskFull = [&](TObject*, int volume, const std::string& name, bool& cancel) {
            asked.emplace_back(volume, name);
            cancel = asked.size() == 2; // "try again" once, then give up
        };
        EXPECT_EQ(set.write(), 45);
        // Both questions are for volume 2, with its full path.
        const std::vector<std::pair<int, std::string>> expected(2, {2, set.folder.file("set_002.zip")});
        EXPECT_EQ(asked, expected);
        // Giving up removes every volume already written.
        EXPECT_FALSE(set.leftVolumes());
    }
}

#ifndef _WIN32
// Points standard input (and standard error) elsewhere for one scope.
class Redirected {
public:
    // dup keeps a copy of the current descriptor, then dup2 puts the target in its place. fd_ is
    // declared before saved_, so the copy is made before the descriptor is replaced.
    Redirected(int fd, int to) : fd_(fd), saved_(::dup(fd)) { ::dup2(to, fd); }
    // Puts the saved descriptor back and closes the copy. It then clears the end-of-file and error
    // flags on both the C++ and the C input streams, so reads after the scope are not stuck at the
    // end of the redirected input.
    ~Redirected() {
        ::dup2(saved_, fd_);
        ::close(saved_);
        std::cin.clear();
        clearerr(stdin);
    }
    // Not copyable, so the saved descriptor is restored and closed only once.
    Redirected(const Redirected&) = delete;
    Redirected& operator=(const Redirected&) = delete;

private:
    int fd_;
    int saved_;
};

TEST(DiskFull, WithoutAHandlerASplitSetStopsAndASpannedOneGetsTheSafeAnswerWithoutATerminal) {
    // /dev/null on standard input reaches end-of-file at the first read, so no terminal answer is
    // ever available.
    const int nothing = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(nothing, 0);
    {
        // Restored when the block ends, before the /dev/null descriptor is closed.
        Redirected input(0, nothing);
        for (const TZASpanningMode mode : {smSplitting, smSpanning}) {
            DiskFullSet set(mode);
            // The mode is printed on failure to tell the two runs apart.
            EXPECT_EQ(set.write(), 45) << mode;
            EXPECT_FALSE(set.leftVolumes());
        }
    }
    ::close(nothing);
}

TEST(DiskFull, ASpannedSetAsksOnTheTerminalWithTheNeededAndTheFreeSpace) {
    // A pseudo-terminal on standard input answers OK to the first question and Cancel to the next.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // Queued before the write starts: "o" answers the first question and "c" the second.
    ASSERT_EQ(::write(master, "o\nc\n", 4), 4);
    TempFolder captured;
    const std::string errorFile = captured.file("stderr.txt");
    // Standard error goes to a file so the questions can be counted afterwards.
    const int errors = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errors, 0);
    int ended = 0;
    DiskFullSet set(smSpanning);
    {
        // Declared first and so destroyed last: standard error is restored before standard input.
        Redirected input(0, terminal);
        Redirected output(2, errors);
        ended = set.write();
        // Flushed while standard error still points at the file, so buffered text is not written
        // to the real stream.
        std::cerr.flush();
    }
    ::close(errors);
    ::close(terminal);
    ::close(master);
    // The cancel from the second answer ends the write with code 45.
    EXPECT_EQ(ended, 45);
    EXPECT_FALSE(set.leftVolumes());
    const std::string shown = captured.read("stderr.txt").value_or("");
    // The required size in the message is the custom volume size of 2^60 bytes.
    const std::string question = "Disk is full. Required free space: 1152921504606846976 bytes, but available only: ";
    std::size_t count = 0;
    // Each search starts one byte past the previous match, so every occurrence is counted once.
    for (std::size_t at = shown.find(question); at != std::string::npos; at = shown.find(question, at + 1)) ++count;
    // Two questions: the "o" answer led to a second one, which "c" cancelled.
    EXPECT_EQ(count, 2u) << shown;
    EXPECT_NE(shown.find(" bytes. Clean the disk or find another blank disk [o]k/[c]ancel: "), std::string::npos)
        << shown;
}
#endif

// ---- Self-extractors and repair -------------------------------------------------------------

TEST_F(WriteTest, MakeSFXRefusesWhatItCannotJoinAndRemovesAFailedTarget) {
    // A 3,000-byte stub file.
    dir.write("stub.exe", std::string(3000, 'M'));
    z.FileName = dir.file("a.zip");
    z.OpenArchive();
    z.AddFromString("a.txt", "a", 0x20, kWhen);
    z.CloseArchive();
    z.SFXStub = dir.file("stub.exe");
    // The first MakeSFX call succeeds and produces a.exe, which the last case then offers as its
    // archive.
    z.MakeSFX(dir.file("a.exe"));
    struct Case {
        const char* label;
        std::string stub, archive;
        int code;
    };
    // No stub, a stub path that does not exist, and an archive that already carries a stub. Each
    // has its own native code.
    const Case cases[] = {
        {"no stub named", "", "a.zip", 17},
        {"stub missing", dir.file("missing.exe"), "a.zip", 18},
        {"a stub already there", dir.file("stub.exe"), "a.exe", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TZipArchiver w(nullptr);
        w.SFXStub = c.stub;
        w.FileName = dir.file(c.archive);
        try {
            // Every case aims at the same target, twice.exe.
            w.MakeSFX(dir.file("twice.exe"));
            ADD_FAILURE();
        } catch (const EZAException& e) {
            EXPECT_EQ(e.NativeError, c.code);
        }
        // A refused join must leave no target behind.
        EXPECT_FALSE(std::filesystem::exists(dir.file("twice.exe")));
    }
    TZipArchiver reader(nullptr);
    reader.FileName = dir.file("a.exe");
    // The joined file must open and extract like a plain archive.
    reader.OpenArchive(static_cast<std::uint16_t>(0x40));
    std::string text;
    reader.ExtractToString("a.txt", text);
    EXPECT_EQ(text, "a");
}

TEST_F(WriteTest, RepairRebuildsACutArchiveAndRefusesAnOpenOne) {
    z.FileName = dir.file("r.zip");
    z.OpenArchive();
    z.BeginUpdate();
    // A folder item with an empty body and the 0x10 folder attribute.
    z.AddFromString("docs/", "", 0x10, kWhen);
    z.AddFromString("docs/a.txt", mixedData(20000, 1), 0x21, kWhen);
    z.AddFromString("empty.txt", "", 0x20, kWhen);
    z.EndUpdate();
    try {
        // Called while r.zip is open; it must raise code 37.
        z.RepairArchive("");
        ADD_FAILURE();
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 37);
    }
    // Read before closing: the offset where the item data ends and the directory begins.
    const std::int64_t directory = z.DirManager()->CentralDirOffset;
    z.CloseArchive();
    // Truncating at that offset removes the directory and the end record, leaving only local
    // headers and data.
    std::filesystem::resize_file(dir.file("r.zip"), static_cast<std::uintmax_t>(directory));
    // Repair rebuilds the directory from the local headers that remain.
    z.RepairArchive("");
    z.OpenArchive(static_cast<std::uint16_t>(0x40));
    const TZADirArray& d = z.DirManager()->CentralDir;
    ASSERT_EQ(d.GetCount(), 3);
    EXPECT_EQ(d.GetItemPtr(0)->FileName, "docs/");
    EXPECT_TRUE(d.GetItemPtr(0)->IsFolder());
    // Being empty does not turn an item into a folder.
    EXPECT_FALSE(d.GetItemPtr(2)->IsFolder()) << "an empty file stays a file";
    // The DOS date occupies the upper 16 bits of the packed date-time and the time the lower 16.
    EXPECT_EQ(d.GetItemPtr(1)->LastModFileDate, kWhen >> 16);
    std::string text;
    z.ExtractToString("docs/a.txt", text);
    EXPECT_EQ(text, mixedData(20000, 1));
}

// ---- Changing items ----------------------------------------------------------------------------

TEST_F(InPlaceTest, DeleteRenameAttributesAndCommentsKeepTheData) {
    // Each change is applied to the file on the spot, outside any BeginUpdate.
    z.DeleteFiles("two.txt", 63, "");
    z.RenameFile("three.txt", "sub/3.txt");
    z.ChangeFilesAttr("one.txt", 0x21);
    z.ChangeFilesComment("one.txt", "first item");
    z.SetFileComment("ours");
    z.CloseArchive();
    TZipArchiver reader(nullptr);
    reader.FileName = dir.file("a.zip");
    // Reopened by name with mode 0, so everything checked comes from the rewritten file.
    reader.OpenArchive(static_cast<std::uint16_t>(0));
    const TZADirArray& d = reader.DirManager()->CentralDir;
    // one.txt and the renamed three.txt are left, in that order.
    ASSERT_EQ(d.GetCount(), 2);
    EXPECT_EQ(d.GetItemPtr(0)->ExternalFileAttributes, 0x21u);
    EXPECT_EQ(d.GetItemPtr(0)->FileComment, "first item");
    EXPECT_EQ(d.GetItemPtr(1)->FileName, "sub/3.txt");
    EXPECT_EQ(reader.GetFileComment(), "ours");
    std::string text;
    reader.ExtractToString("sub/3.txt", text);
    EXPECT_EQ(text, mixedData(10000, 3));
    reader.ExtractToString("one.txt", text);
    // Changing attributes and comments must not disturb the item's data.
    EXPECT_EQ(text, mixedData(30000, 1));
}

TEST_F(WriteTest, RenamingAFolderMovesItsContentsAndAttributesKeepTheFolderBit) {
    z.OpenArchive(&memory, true);
    z.BeginUpdate();
    z.AddFromString("docs/", "", 0x10, kWhen);
    z.AddFromString("docs/a.txt", "a", 0x20, kWhen);
    z.AddFromString("docsother.txt", "b", 0x20, kWhen);
    z.EndUpdate();
    // The name is given without a slash, yet it matches the folder "docs/" and everything under
    // it.
    z.RenameFile("docs", "manual");
    // Clearing the attributes still leaves the folder bit 0x10 on the folder item.
    z.ChangeFilesAttr("manual", 0);
    const TZADirArray& d = z.DirManager()->CentralDir;
    EXPECT_EQ(d.GetItemPtr(0)->FileName, "manual/");
    EXPECT_EQ(d.GetItemPtr(0)->ExternalFileAttributes, 0x10u);
    EXPECT_EQ(d.GetItemPtr(1)->FileName, "manual/a.txt");
    EXPECT_EQ(d.GetItemPtr(2)->FileName, "docsother.txt") << "a shared prefix is not the folder";
    z.CloseArchive();
    // The moved item's data is unchanged.
    EXPECT_EQ(readBack(memory).at("manual/a.txt"), "a");
}

// A renamed item is written anew: UTF-8 with the flag, marked as made on NTFS, without the
// Unicode Path block of its old bytes. An item that keeps its name keeps its bytes, code page and
// all. Names beyond the ANSI code page are found ignoring the case of the letters it holds.
TEST_F(WriteTest, RenamedItemsAreWrittenAsUtf8AndOthersKeepTheirBytes) {
    const std::string oemName = "\x8Erger.txt";   // Ärger.txt in code page 437
    const std::string pathName = "Caf\x82 _.txt"; // with a Unicode Path block naming it Café Ω.txt
    FixtureArchive a;
    a.entries = {{.name = oemName, .data = "oem"},
                 {.name = pathName,
                  .data = "unicode path",
                  .centralExtra = test::unicodePathExtra(pathName, "Caf\xC3\xA9 \xCE\xA9.txt")},
                 {.name = "\xCE\xA9"
                          "CAF\xC3\x89/a.txt",
                  .data = "in a folder",
                  .extraFlags = 0x0800}}; // ΩCAFÉ/a.txt
    dir.write("n.zip", buildZip(a));
    z.FileName = dir.file("n.zip");
    z.OpenArchive();
    // The item is addressed by the name from its Unicode Path block, not by its raw bytes.
    z.RenameFile("Caf\xC3\xA9 \xCE\xA9.txt", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt"); // Ωμέγα.txt
    // The name is given in a different letter case from the stored one; the lookup ignores the
    // case of letters the ANSI code page holds.
    z.RenameFile("\xCE\xA9"
                 "caf\xC3\xA9/A.TXT",
                 "\xE6\x97\xA5/a.txt"); // Ωcafé/A.TXT to 日/a.txt
    z.CloseArchive();

    TZipArchiver reader(nullptr);
    reader.FileName = dir.file("n.zip");
    reader.OpenArchive(static_cast<std::uint16_t>(0));
    const TZADirArray& d = reader.DirManager()->CentralDir;
    ASSERT_EQ(d.GetCount(), 3);
    // The unrenamed OEM item reads as UTF-8 but keeps its raw bytes, no bit 11 and made-by 20.
    EXPECT_EQ(d.GetItemPtr(0)->FileName, "\xC3\x84rger.txt");
    EXPECT_EQ(d.GetItemPtr(0)->RawFileName, oemName);
    EXPECT_EQ(d.GetItemPtr(0)->GeneralPurposeBitFlag & 0x0800, 0);
    EXPECT_EQ(d.GetItemPtr(0)->VersionMadeBy, 20);
    // Both renamed items are rewritten with the UTF-8 flag and the same made-by value.
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_NE(d.GetItemPtr(i)->GeneralPurposeBitFlag & 0x0800, 0);
        EXPECT_EQ(d.GetItemPtr(i)->VersionMadeBy, 0x0B14);
        for (const TZAExtraFieldDataBlock& block : d.GetItemPtr(i)->ExtraFields) EXPECT_NE(block.HeaderID, 0x7075);
    }
    EXPECT_EQ(d.GetItemPtr(1)->FileName, "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt");
    EXPECT_EQ(d.GetItemPtr(2)->FileName, "\xE6\x97\xA5/a.txt");
    std::string text;
    // Renaming changes only names: the data of both renamed items still extracts.
    reader.ExtractToString("\xE6\x97\xA5/a.txt", text);
    EXPECT_EQ(text, "in a folder");
    reader.ExtractToString("\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt", text);
    EXPECT_EQ(text, "unicode path");
}

TEST_F(WriteTest, GuardsOutsideAnUpdate) {
    z.OpenArchive(&memory, true);
    z.AddFromString("a.txt", "a", 0x20, kWhen);
    // Each call is made on an open archive outside an update and must raise the native code listed
    // with it.
    const std::pair<std::function<void()>, int> rows[] = {
        {[&] { z.DeleteItem(0); }, 22},
        {[&] { z.UpdateItem(0, "x"); }, 25},
        {[&] { z.RenameFile("missing", "b"); }, 30},
        {[&] { z.ChangeFilesAttr("missing", 0); }, 31},
        {[&] { z.ChangeFilesIntAttr("missing", 0); }, 38},
    };
    for (const auto& [act, code] : rows) {
        try {
            act();
            ADD_FAILURE() << "expected " << code;
        } catch (const EZAException& e) {
            EXPECT_EQ(e.NativeError, code);
        }
    }
    // Inside an update, index 5 is out of range for an archive with a single item.
    z.BeginUpdate();
    try {
        z.DeleteItem(5);
        ADD_FAILURE();
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 21);
    }
    // Drops the open update so the fixture can close normally.
    z.CancelUpdate();
}

TEST_F(WriteTest, DeclinedDeletionsLeaveEveryItem) {
    z.OpenArchive(&memory, true);
    z.AddFromString("a.txt", "a", 0x20, kWhen);
    z.AddFromString("b.txt", "b", 0x20, kWhen);
    // A snapshot to show that a declined deletion writes nothing.
    const std::string before = bytesOf(memory);
    // Declines every item, so no deletion is confirmed.
    z.OnConfirmProcessFile = [](TObject*, const std::string&, TZAProcessOperation, bool& confirm) { confirm = false; };
    z.DeleteFiles("*", 63, "");
    EXPECT_EQ(z.DirManager()->CentralDir.GetCount(), 2);
    EXPECT_EQ(bytesOf(memory), before);
    // With no handler set, the same deletion goes ahead.
    z.OnConfirmProcessFile = nullptr;
    z.DeleteFiles("*", 63, "");
    EXPECT_EQ(z.DirManager()->CentralDir.GetCount(), 0);
}

// ---- Files from disk -------------------------------------------------------------------------

TEST_F(WriteTest, StoredNamesFollowStorePath) {
    dir.write("data/sub/a.txt", "a");
    dir.write("elsewhere/b.txt", "b");
    const std::string base = dir.file("data");
    // Turns a path into the form expected for spFullPath: absolute, with forward slashes, any
    // prefix up to a colon dropped, and the leading slash removed. For example, "C:\tmp\x" gives
    // "/tmp/x" and then "tmp/x".
    auto full = [](std::string p) {
        p = zaos::fullPath(p);
        std::replace(p.begin(), p.end(), '\\', '/');
        const std::size_t colon = p.find(':');
        if (colon != std::string::npos) p.erase(0, colon + 1);
        return p.substr(1);
    };
    struct Case {
        TZAStorePathMode mode;
        std::string inside, outside;
    };
    const Case cases[] = {
        {spRelativePath, "sub/a.txt", full(dir.file("elsewhere/b.txt"))},
        {spNoPath, "a.txt", "b.txt"},
        {spFullPath, full(dir.file("data/sub/a.txt")), full(dir.file("elsewhere/b.txt"))},
    };
    for (const Case& c : cases) {
        z.Options.StorePath = c.mode;
        EXPECT_EQ(z.MakeStoredName(dir.file("data/sub/a.txt"), base, false), c.inside);
        EXPECT_EQ(z.MakeStoredName(dir.file("elsewhere/b.txt"), base, false), c.outside);
    }
    z.Options.StorePath = spRelativePath;
    // A folder's stored name ends with a slash.
    EXPECT_EQ(z.MakeStoredName(dir.file("data/sub"), base, true), "sub/");
}

TEST_F(WriteTest, AddingATreeRecursesExcludesAndNeverAddsTheArchiveItself) {
    dir.write("tree/a.txt", "a");
    dir.write("tree/b.log", "b");
    dir.write("tree/sub/c.txt", std::string(5000, 'c'));
    dir.write("tree/skip/d.txt", "d");
    dir.write("tree/pics/e.jpg", std::string(5000, 'e'));
    // The archive sits inside the tree being added; it must not end up among its own items.
    z.FileName = dir.file("tree/out.zip");
    z.BaseDir = dir.file("tree");
    z.OpenArchive();
    z.SetCompressionMode(9);
    // .jpg files are stored without compression even at level 9.
    z.SetNoCompressionMasks({"*.jpg"});
    z.SetFileMasks({"*.*"});
    // One mask excludes by extension and one by folder name; d.txt under skip is excluded with its
    // folder.
    z.SetExclusionMasks({"*.log", "skip"});
    // Called without arguments, it adds from BaseDir using the masks set above.
    z.AddFiles();
    std::vector<std::string> names;
    const TZADirArray& d = z.DirManager()->CentralDir;
    for (int i = 0; i < d.GetCount(); ++i) names.push_back(d.GetItemPtr(i)->FileName);
    // Folder items precede their contents, and neither out.zip, b.log nor skip/ appears.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "pics/", "pics/e.jpg", "sub/", "sub/c.txt"}));
    int jpg = -1;
    ASSERT_TRUE(d.FileExists("pics/e.jpg", jpg));
    EXPECT_EQ(d.GetItemPtr(jpg)->CompressionMethod, 0);
    // Index 1 is "pics/", which carries the folder bit.
    EXPECT_EQ(d.GetItemPtr(1)->ExternalFileAttributes & 0x10, 0x10u);
    z.CloseArchive();
    // The written file is read back through a file stream, opened with mode 0.
    TZAFileStream file(dir.file("tree/out.zip"), 0);
    EXPECT_EQ(readBack(file).at("sub/c.txt"), std::string(5000, 'c'));
}

// Names from any code page reach the disk as the characters they are (on Windows through the
// wide calls), and the folder they made is added back under the same names.
TEST_F(WriteTest, NamesBeyondTheCodePagesReachTheDiskAndComeBack) {
    const std::string greek = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1/\xE6\x97\xA5\xE6\x9C\xAC.txt"; // Ωμέγα/日本.txt
    const std::string emoji = "\xF0\x9F\x98\x80.txt";                                                  // 😀.txt
    FixtureArchive a;
    // Bit 11 is set for the two UTF-8 names; the third has no flag and is read as code page 437.
    a.entries = {{.name = greek, .data = "greek folder", .extraFlags = 0x0800},
                 {.name = emoji, .data = "emoji", .extraFlags = 0x0800},
                 {.name = "\x8Erger.txt", .data = "code page 437"}}; // Ärger.txt, made on MS-DOS
    const std::string bytes = buildZip(a);
    memory.Write(bytes.data(), bytes.size());
    z.OpenArchive(&memory, false);
    z.BaseDir = dir.file("out");
    // Extracts every item under out, creating the Greek-named folder.
    z.ExtractFiles("*", 63, "");
    z.CloseArchive();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(dir.read("out/" + greek), "greek folder");
    EXPECT_EQ(dir.read("out/" + emoji), "emoji");
    // The OEM name arrives on disk as UTF-8 characters.
    EXPECT_EQ(dir.read("out/\xC3\x84rger.txt"), "code page 437");

    TZipArchiver back(nullptr);
    TMemoryStream added;
    // A new archive in memory that re-adds the extracted tree.
    back.OpenArchive(&added, true);
    back.BaseDir = dir.file("out");
    back.SetFileMasks({"*.*"});
    back.AddFiles();
    back.CloseArchive();
    const auto items = readBack(added);
    EXPECT_EQ(items.at(greek), "greek folder");
    EXPECT_EQ(items.at(emoji), "emoji");
    EXPECT_EQ(items.at("\xC3\x84rger.txt"), "code page 437");
}

TEST_F(WriteTest, AFolderNamedOutrightIsAddedWithoutItsNamesakesFurtherDown) {
    dir.write("t/src/a.txt", "a");
    dir.write("t/lib/src/b.txt", "b");
    z.OpenArchive(&memory, true);
    z.BaseDir = dir.file("t");
    // Only t/src matches, not t/lib/src.
    z.AddFiles("src", z.Options.SearchAttr, "");
    std::vector<std::string> names;
    const TZADirArray& d = z.DirManager()->CentralDir;
    for (int i = 0; i < d.GetCount(); ++i) names.push_back(d.GetItemPtr(i)->FileName);
    EXPECT_EQ(names, (std::vector<std::string>{"src/", "src/a.txt"}));
}

TEST_F(WriteTest, StoreFileHandlerAndOverwritePromptDecide) {
    dir.write("s/a.txt", "from disk");
    z.OpenArchive(&memory, true);
    z.BaseDir = dir.file("s");
    // Stored with a backslash, yet handlers see the name as "renamed/a.txt", which is what the
    // overwrite check below compares.
    z.AddFromString("renamed\\a.txt", "old", 0x20, kWhen);
    z.OnStoreFile = [](TObject*, std::string& name, std::uint32_t& attributes, std::string& comment,
                       const std::string&) {
        // The handler sees the name computed from BaseDir, before its own renaming.
        EXPECT_EQ(name, "a.txt");
        name = "renamed\\a.txt"; // shown and given back with backslashes
        attributes = 0x21;
        comment = "stored by handler";
    };
    z.Options.OverwriteMode = omPrompt;
    // The first prompt is declined and the second accepted.
    std::vector<bool> answers = {false, true};
    z.OnConfirmOverwrite = [&](TObject*, const std::string&, std::string& name, bool& confirm) {
        EXPECT_EQ(name, "renamed/a.txt");
        confirm = answers.front();
        answers.erase(answers.begin());
    };
    z.AddFiles("a.txt", 63, "");
    // The declined add keeps the old data.
    EXPECT_EQ(readBack(memory).at("renamed/a.txt"), "old") << "declined";
    // The accepted add takes the handler's attributes, comment and the file's data.
    z.AddFiles("a.txt", 63, "");
    const TDirItem& item = *z.DirManager()->CentralDir.GetItemPtr(0);
    EXPECT_EQ(item.ExternalFileAttributes, 0x21u);
    EXPECT_EQ(item.FileComment, "stored by handler");
    EXPECT_EQ(readBack(memory).at("renamed/a.txt"), "from disk");
}

TEST_F(WriteTest, MovingDeletesTheSourcesOnlyAfterTheArchiveIsWritten) {
    dir.write("m/a.txt", "a");
    dir.write("m/b.txt", "b");
    z.FileName = dir.file("m/moved.zip");
    z.BaseDir = dir.file("m");
    z.OpenArchive();
    // Both sources must be gone afterwards while the archive exists and holds both items.
    z.MoveFiles("*.txt", 63, "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("m/a.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("m/b.txt")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("m/moved.zip")));
    EXPECT_EQ(z.DirManager()->CentralDir.GetCount(), 2);
}

TEST_F(WriteTest, UpdateFilesRefreshesOnlyNewerFiles) {
    dir.write("u/a.txt", "new a");
    dir.write("u/b.txt", "new b");
    z.OpenArchive(&memory, true);
    z.AddFromString("a.txt", "old a", 0x20, 0x21216000); // 1996: older than the file
    z.AddFromString("b.txt", "old b", 0x20, 0xFF216000); // 2107: newer than the file
    z.BaseDir = dir.file("u");
    // Existing items are replaced only when the file on disk is newer than the stored time.
    z.Options.OverwriteMode = omIfNewer;
    z.UpdateFiles("*", 63, "");
    z.CloseArchive();
    const auto items = readBack(memory);
    EXPECT_EQ(items.at("a.txt"), "new a");
    EXPECT_EQ(items.at("b.txt"), "old b");
}

} // namespace
} // namespace tarnwick
