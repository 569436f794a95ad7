// Opening and closing archive files: the modes, self-extractors, split sets, validation.
#include <gtest/gtest.h>

#include "zip_fixture.h"

namespace tarnwick {
namespace {

using test::buildZip;
using test::FixtureArchive;
using test::FixtureEntry;
using test::TempFolder;

// Builds a two-entry archive, one entry in a subfolder. Tests compare file contents against a
// second call, so buildZip must give identical bytes for identical input.
std::string smallArchive() {
    FixtureArchive a;
    a.entries = {{.name = "a.txt", .data = "alpha"}, {.name = "dir/b.txt", .data = "bravo"}};
    return buildZip(a);
}

// Counts AfterOpen events and records the native code of each file failure. Each failure is
// answered with ignore, so a failing item does not stop an operation.
class OpenTest : public ::testing::Test {
protected:
    // The name prefixes exception messages, which is why the expected texts below begin with
    // "ZipArchiver1:".
    OpenTest() {
        z.Name = "ZipArchiver1";
        z.AfterOpen = [this](TObject*) { ++opened; };
        z.OnProcessFileFailure = [this](TObject*, const std::string&, TZAProcessOperation, int native, int,
                                        const std::string&, TZAAction& action) {
            failures.push_back(native);
            action = fxaIgnore;
        };
    }
    // Declared before z, so z is destroyed first and lets go of its file before the temporary
    // folder is removed.
    TempFolder dir;
    TZipArchiver z{nullptr};
    int opened = 0;
    std::vector<int> failures;
};

TEST_F(OpenTest, ReadOnlyOpenExtractsButRefusesAnUpdate) {
    dir.write("a.zip", smallArchive());
    z.FileName = dir.file("a.zip");
    // The uint16_t cast picks the open-by-mode overload rather than the automatic one or the
    // stream overload used further down. Mode 0 opens the file read-only, so extraction works and
    // BeginUpdate throws.
    z.OpenArchive(static_cast<std::uint16_t>(0));
    EXPECT_TRUE(z.GetActive());
    EXPECT_EQ(opened, 1);
    std::string text;
    z.ExtractToString("dir/b.txt", text);
    EXPECT_EQ(text, "bravo");
    try {
        z.BeginUpdate();
        ADD_FAILURE();
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 32);
    }
    // The second CloseArchive runs on an already closed archiver and must not throw.
    z.CloseArchive();
    z.CloseArchive();
    EXPECT_FALSE(z.GetActive());
}

TEST_F(OpenTest, AutomaticModeOpensForReadWrite) {
    dir.write("a.zip", smallArchive());
    z.FileName = dir.file("a.zip");
    // SetActive(true) opens in the automatic mode, which allows writing, so BeginUpdate succeeds
    // here where the mode-0 open refused it.
    z.SetActive(true);
    EXPECT_TRUE(z.GetActive());
    EXPECT_NO_THROW(z.BeginUpdate());
    // An update that changes nothing must leave the archive byte for byte as it was, which the
    // size check and the final file comparison confirm.
    z.EndUpdate();
    EXPECT_FALSE(z.GetInUpdate());
    EXPECT_EQ(z.GetArchiveSize(), static_cast<std::int64_t>(smallArchive().size()));
    z.SetActive(false);
    EXPECT_EQ(dir.read("a.zip"), smallArchive()) << "opening and closing leaves the file as it was";
}

// The stub in front, with offsets counted from the ZIP data, means the rewritten comment must keep
// every entry reachable. Reopening read-only and extracting b.txt confirms the offsets still hold.
TEST_F(OpenTest, CommentIsRewrittenInPlace) {
    FixtureArchive a;
    a.stub = "stub bytes in front";
    a.offsetsFromFileStart = false;
    a.entries = {{.name = "a.txt", .data = "alpha"}, {.name = "b.txt", .data = "bravo"}};
    a.comment = "old comment";
    dir.write("c.zip", buildZip(a));
    z.FileName = dir.file("c.zip");
    z.OpenArchive();
    EXPECT_EQ(z.GetFileComment(), "old comment");
    z.SetFileComment("new");
    z.CloseArchive();
    EXPECT_EQ(z.GetFileComment(), "") << "no comment while closed";
    z.OpenArchive(static_cast<std::uint16_t>(0));
    EXPECT_EQ(z.GetFileComment(), "new");
    std::string text;
    z.ExtractToString("b.txt", text);
    EXPECT_EQ(text, "bravo");
}

// In the automatic mode a missing file is created. After closing, its bytes must equal those
// buildZip gives for an archive with no entries.
TEST_F(OpenTest, MissingFileIsCreatedAsAnEmptyArchiveByTheAutomaticMode) {
    z.FileName = dir.file("new.zip");
    z.OpenArchive();
    EXPECT_TRUE(z.GetActive());
    z.CloseArchive();
    const std::string expected = buildZip({});
    EXPECT_EQ(dir.read("new.zip"), expected);
}

// Every case must fail without firing AfterOpen, leave the archiver inactive with no directory
// manager, and release the file. The message is compared only where a case gives one.
TEST_F(OpenTest, FailedOpensRaiseTheirCodesAndRaiseNoAfterOpen) {
    struct Case {
        const char* label;
        std::string fileName;
        std::function<void()> open;
        int native;
        std::string message;
    };
    dir.write("text.zip", "This is plain text, not an archive.");
    const std::string missing = dir.file("missing.zip");
    const Case cases[] = {
        {"blank name, automatic", "", [&] { z.OpenArchive(); }, 9, ""},
        {"blank name, by mode", dir.str() + "/", [&] { z.OpenArchive(static_cast<std::uint16_t>(0)); }, 10, ""},
        {"missing file", missing, [&] { z.OpenArchive(static_cast<std::uint16_t>(0)); }, 12,
         "ZipArchiver1: File \"" + missing + "\" not found - Native error: 00012"},
        {"no archive inside", dir.file("text.zip"), [&] { z.OpenArchive(static_cast<std::uint16_t>(0)); }, 35, ""},
    };
    // The same z is reused for every case, so each failed open must leave it in a state from which
    // the next open can run.
    for (const Case& c : cases) {
        z.FileName = c.fileName;
        try {
            c.open();
            ADD_FAILURE() << c.label;
        } catch (const EZAException& e) {
            EXPECT_EQ(e.NativeError, c.native) << c.label;
            if (!c.message.empty()) {
                EXPECT_EQ(e.Message, c.message);
            }
        }
        EXPECT_FALSE(z.GetActive()) << c.label;
        EXPECT_EQ(z.DirManager(), nullptr) << c.label;
    }
    // AfterOpen never fired across all the failed opens.
    EXPECT_EQ(opened, 0);
    // Nothing holds the file after a failed open: it can be deleted (Windows refuses while open).
    EXPECT_TRUE(std::filesystem::remove(dir.path() / "text.zip"));
}

// With SetInMemory(true), opening an existing file by mode throws 28. The automatic open then
// succeeds but starts an empty directory, even though a.zip on disk holds two entries.
TEST_F(OpenTest, InMemoryArchiveCanOnlyBeCreated) {
    dir.write("a.zip", smallArchive());
    z.FileName = dir.file("a.zip");
    z.SetInMemory(true);
    try {
        z.OpenArchive(static_cast<std::uint16_t>(0));
        ADD_FAILURE();
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 28);
    }
    z.OpenArchive();
    EXPECT_TRUE(z.GetActive());
    EXPECT_EQ(z.DirManager()->CentralDir.GetCount(), 0);
}

// Leaving memory mode writes the archive to FileName, so a blank name throws 29. The archive stays
// in memory and active, so the same switch succeeds once a name is set.
TEST_F(OpenTest, LeavingMemoryModeWritesTheArchiveToFileName) {
    z.SetInMemory(true);
    z.OpenArchive();
    EXPECT_TRUE(z.GetActive());
    z.FileName = "";
    try {
        z.SetInMemory(false);
        ADD_FAILURE();
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 29);
    }
    z.FileName = dir.file("saved.zip");
    z.SetInMemory(false);
    EXPECT_FALSE(z.GetInMemory());
    EXPECT_TRUE(z.GetActive());
    z.CloseArchive();
    // The saved file equals the bytes of an empty archive built by the fixture.
    EXPECT_EQ(dir.read("saved.zip"), buildZip({}));
}

// The stub is "MZ" plus 3000 filler bytes, 3002 in all. StubSize must report exactly that count,
// and IsSFXArchive must accept the upper-case .EXE name.
TEST_F(OpenTest, CapitalExeIsOpenedAsSelfExtractor) {
    FixtureArchive a;
    a.stub = std::string("MZ") + std::string(3000, '\x90');
    a.offsetsFromFileStart = false;
    a.entries = {{.name = "inside.txt", .data = "from the stub archive"}};
    dir.write("SETUP.EXE", buildZip(a));
    z.FileName = dir.file("SETUP.EXE");
    EXPECT_TRUE(TZABaseArchiver::IsSFXArchive(z.FileName));
    z.OpenArchive(static_cast<std::uint16_t>(64));
    std::string text;
    z.ExtractToString("inside.txt", text);
    EXPECT_EQ(text, "from the stub archive");
    EXPECT_EQ(z.DirManager()->StubSize, 3002);
}

// Text appended after the end record hides it. With OpenDamagedArchives off the open throws 48.
// With it on, both entries are recovered.
TEST_F(OpenTest, DamagedArchiveNeedsOpenDamagedArchives) {
    std::string bytes = smallArchive();
    bytes += "trailing garbage hides the end record";
    dir.write("damaged.zip", bytes);
    z.FileName = dir.file("damaged.zip");
    z.OpenDamagedArchives = false;
    try {
        z.OpenArchive(static_cast<std::uint16_t>(0));
        ADD_FAILURE();
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 48);
        EXPECT_EQ(e.Message, "ZipArchiver1: Archive is damaged. Open failed - Native error: 00048");
    }
    // A failed open must not leave the property changed.
    EXPECT_FALSE(z.OpenDamagedArchives) << "the caller's setting is restored";
    z.OpenDamagedArchives = true;
    z.OpenArchive(static_cast<std::uint16_t>(0));
    EXPECT_EQ(z.DirManager()->CentralDir.GetCount(), 2);
}

// IsValidArchiveFile on a closed archiver opens nothing. It leaves no spanning mode set and leaves
// OpenDamagedArchives at true. A file with two trailing bytes still counts as valid; plain text
// and a missing file do not.
TEST_F(OpenTest, ValidationLeavesTheArchiveClosed) {
    dir.write("good.zip", smallArchive());
    dir.write("text.zip", "no archive");
    std::string damaged = smallArchive() + "xx";
    dir.write("damaged.zip", damaged);
    const std::pair<std::string, bool> cases[] = {
        {"good.zip", true}, {"text.zip", false}, {"damaged.zip", true}, {"missing.zip", false}};
    for (const auto& [name, valid] : cases) {
        z.FileName = dir.file(name);
        EXPECT_EQ(z.IsValidArchiveFile(), valid) << name;
        EXPECT_FALSE(z.GetActive());
        EXPECT_EQ(z.GetSpanningMode(), smNone);
        EXPECT_TRUE(z.OpenDamagedArchives);
    }
    // Once an archive is open the answer is true even when FileName no longer names a file.
    z.FileName = dir.file("good.zip");
    z.OpenArchive(static_cast<std::uint16_t>(0));
    z.FileName = dir.file("missing.zip");
    EXPECT_TRUE(z.IsValidArchiveFile()) << "an open archive is valid without looking at the file";
}

// A split set as Info-ZIP names it (lower-case .z01) is found through the default names.
TEST_F(OpenTest, SplitSetIsReadAcrossVolumes) {
    // The first item is stored, not compressed, and holds 3000 bytes, so the cut at byte 2000
    // splits its data across volumes 0 and 1.
    FixtureArchive a;
    std::string big(3000, '\0');
    // A non-repeating byte pattern, so data read from the wrong offset or volume cannot match by
    // chance.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) ^ (i >> 3));
    a.entries = {{.name = "first.bin", .data = big, .method = 0}, {.name = "second.txt", .data = "second item"}};
    const std::string whole = buildZip(a);
    // Volume 1 runs from byte 2000 up to the first central record, and volume 2 holds the whole
    // central directory.
    const std::size_t central = whole.find("PK\x01\x02");
    // Volume 0: the first 2000 bytes; volume 1: the rest of the data; volume 2: the directory.
    const std::string v0 = whole.substr(0, 2000), v1 = whole.substr(2000, central - 2000);
    std::string v2 = whole.substr(central);
    // The end record is taken as the last 22 bytes, which holds because the archive has no
    // comment. Its offset field at +16 becomes 0 because volume 2 begins with the directory.
    const std::size_t end = v2.size() - 22;
    storeLE16(&v2[end + 4], 2); // this disk
    storeLE16(&v2[end + 6], 2); // directory starts here
    storeLE32(&v2[end + 16], 0);
    // The second item starts on volume 1 at its offset there.
    const std::size_t secondCentral = v2.find("PK\x01\x02", 4);
    storeLE16(&v2[secondCentral + 34], 1);
    storeLE32(&v2[secondCentral + 42], static_cast<std::uint32_t>(loadLE32(&v2[secondCentral + 42]) - 2000));
    // Lower-case .z01 and .z02 with a final .zip, unlike the upper-case default names.
    dir.write("set.z01", v0);
    dir.write("set.z02", v1);
    dir.write("set.zip", v2);
    z.FileName = dir.file("set.zip");
    z.OpenArchive(static_cast<std::uint16_t>(64));
    // Opening the last volume is enough to detect the split set.
    EXPECT_EQ(z.GetSpanningMode(), smSplitting);
    std::string text;
    z.ExtractToString("first.bin", text);
    EXPECT_EQ(text, big);
    z.ExtractToString("second.txt", text);
    EXPECT_EQ(text, "second item");

    // The same set as a split self-extractor: the executable is volume 0, the last part ".ZIP".
    z.CloseArchive();
    // Here volume 0 is the executable itself, and the last part's extension is upper-case.
    dir.write("sfx.exe", v0);
    dir.write("sfx.z02", v1);
    dir.write("sfx.ZIP", v2);
    z.FileName = dir.file("sfx.exe");
    z.OpenArchive(static_cast<std::uint16_t>(64));
    z.ExtractToString("first.bin", text);
    EXPECT_EQ(text, big);
    z.ExtractToString("second.txt", text);
    EXPECT_EQ(text, "second item");

    // Without the first volume its request is cancelled: error 45 reaches the caller.
    z.FileName = dir.file("set.zip");
    z.CloseArchive();
    std::filesystem::remove(dir.path() / "set.z01");
    z.OpenArchive(static_cast<std::uint16_t>(64));
    try {
        z.ExtractToString("first.bin", text);
        ADD_FAILURE();
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 45);
    }
}

// Non-advanced split names number volume n as .Z(n+1) with two digits. Advanced names append _ and
// n+1 with three digits. Volume -1, the last, keeps FileName unchanged. Spanned sets without
// advanced naming use the same name for every volume.
TEST(VolumeNames, DefaultNamesOfSplitAndSpannedSets) {
    TZipArchiver z(nullptr);
    z.FileName = "C:\\out\\data.zip";
    struct Case {
        TZASpanningMode mode;
        bool advanced;
        int volume;
        const char* name;
    };
    const Case cases[] = {
        {smSplitting, false, 0, "C:\\out\\data.Z01"},    {smSplitting, false, 1, "C:\\out\\data.Z02"},
        {smSplitting, true, 0, "C:\\out\\data_001.zip"}, {smSplitting, true, -1, "C:\\out\\data.zip"},
        {smSplitting, false, -1, "C:\\out\\data.zip"},   {smSpanning, true, 4, "C:\\out\\data_005.zip"},
        {smSpanning, false, 4, "C:\\out\\data.zip"},
    };
    for (const Case& c : cases) {
        z.SetSpanningMode(c.mode);
        z.SpanningOptions.AdvancedNaming = c.advanced;
        EXPECT_EQ(z.MakeDefaultVolumeName(z.FileName, c.volume, false), c.name);
    }
    // For a self-extractor the last volume takes the extension .ZIP, and volume 0 is the
    // executable's own name.
    z.FileName = "C:\\out\\setup.exe";
    z.SetSpanningMode(smSplitting);
    z.SpanningOptions.AdvancedNaming = false;
    EXPECT_EQ(z.MakeDefaultVolumeName(z.FileName, -1, false), "C:\\out\\setup.ZIP");
    EXPECT_EQ(z.MakeDefaultVolumeName(z.FileName, 0, false), "C:\\out\\setup.exe");
}

// Methods above 251 (the component's own, the base archiver's 0xFFFF among them) take the
// alternative extensions; the advanced and the spanned names have none.
TEST(VolumeNames, AlternativeExtensionsFollowTheCompressionMethod) {
    // Sets the compression method directly in the constructor, since the tests need the method
    // value without any archive being opened.
    struct MethodArchiver : TZABaseArchiver {
        explicit MethodArchiver(std::uint16_t method) : TZABaseArchiver(nullptr) { CompMethod = method; }
    };
    struct Case {
        std::uint16_t method;
        const char* lastOfSelfExtractor; // volume -1 of setup.exe, split
        const char* firstSplit;          // volume 0 of data.zip, split
        const char* secondSplit;
    };
    // Method 8 gives the usual Z extensions, while 252 and 0xFFFF give F. The executable's volume
    // 0 and the last volume of data.zip keep their names whatever the method.
    const Case cases[] = {
        {8, "C:\\out\\setup.ZIP", "C:\\out\\data.Z01", "C:\\out\\data.Z02"},
        {252, "C:\\out\\setup.ZF", "C:\\out\\data.F01", "C:\\out\\data.F02"},
        {0xFFFF, "C:\\out\\setup.ZF", "C:\\out\\data.F01", "C:\\out\\data.F02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        MethodArchiver z(c.method);
        ASSERT_EQ(z.GetCompMethod(), c.method);
        z.SetSpanningMode(smSplitting);
        z.SpanningOptions.AdvancedNaming = false;
        EXPECT_EQ(z.MakeDefaultVolumeName("C:\\out\\setup.exe", -1, false), c.lastOfSelfExtractor);
        EXPECT_EQ(z.MakeDefaultVolumeName("C:\\out\\setup.exe", 0, false), "C:\\out\\setup.exe");
        EXPECT_EQ(z.MakeDefaultVolumeName("C:\\out\\data.zip", 0, false), c.firstSplit);
        EXPECT_EQ(z.MakeDefaultVolumeName("C:\\out\\data.zip", 1, false), c.secondSplit);
        EXPECT_EQ(z.MakeDefaultVolumeName("C:\\out\\data.zip", -1, false), "C:\\out\\data.zip");
        z.SpanningOptions.AdvancedNaming = true;
        EXPECT_EQ(z.MakeDefaultVolumeName("C:\\out\\data.zip", 1, false), "C:\\out\\data_002.zip");
        z.SetSpanningMode(smSpanning);
        EXPECT_EQ(z.MakeDefaultVolumeName("C:\\out\\data.zip", 1, false), "C:\\out\\data_002.zip");
    }
}

// Creating on a stream discards the four junk bytes and leaves 22 bytes, the size of an empty
// archive's end record. Closing must not release or truncate the caller's stream.
TEST(OpenOnStream, CreateWritesAnEmptyDirectoryAndSpanningIsRefused) {
    TZipArchiver z(nullptr);
    TMemoryStream stream;
    stream.Write("junk", 4);
    z.OpenArchive(&stream, true);
    EXPECT_EQ(stream.GetSize(), 22);
    z.CloseArchive();
    EXPECT_EQ(stream.GetSize(), 22) << "the caller's stream outlives the archive";
    // Spanning cannot work on a single stream, so the open is refused with 51.
    z.SetSpanningMode(smSplitting);
    try {
        z.OpenArchive(&stream, false);
        ADD_FAILURE();
    } catch (const EZAException& e) {
        EXPECT_EQ(e.NativeError, 51);
    }
}

} // namespace
} // namespace tarnwick
