// Which folders a build may replace: only an earlier build's output, never a folder holding the
// product's manifest or sources, whatever else lies in it. A refused build writes nothing.
#include "build_command.h"
#include "output_folder.h"
#include "pack_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

namespace {

using namespace packtest;
using tarnwick::pack::TBuildOptions;
using tarnwick::pack::buildSetupFolder;
using tarnwick::pack::outputFolderProblem;

// No version line, so a one-file build names its setup from the product name alone; the one-file
// naming test later inserts a version before destination. The listed picture lives in art/, a
// folder the refusal cases then try as output.
constexpr const char* kManifest = R"M([product]
name        = "Tarnwick Sample"
publisher   = "Example Software Ltd"
destination = '[PROGRAMFILES]\Tarnwick Sample'
picture     = "art/intro.jpg"
readme      = "app/readme.txt"

[[files]]
source = "app"
to     = '[INSTALLDIR]'
)M";

// The refusal cases search err for exact phrases, so the error stream is kept whole rather than
// just its first line.
struct TBuildResult {
    int code = 0;
    std::string err;
};

// Members initialise in declaration order, so the product folder exists before manifest writes
// tarnwick.toml into it; each test gets a fresh folder that the fixture's destructor removes.
class OutputFolderTest : public ::testing::Test {
protected:
    TProductFolder product{"output"};
    fs::path manifest = product.manifest(kManifest);

    // The same x64 stub serves as stub and launcher; standard output is discarded. With the
    // defaults this is a folder build under the default name.
    TBuildResult build(const fs::path& output, bool singleFile = false, const std::string& outputName = "") {
        TBuildOptions options;
        options.manifest = manifest;
        options.output = output;
        options.stub = product.root() / "stubs" / "x64" / "setup.exe";
        options.singleFile = singleFile;
        options.outputName = outputName;
        options.launcher = options.stub;
        std::ostringstream out, err;
        TBuildResult result;
        // The tests expect 0 for a finished build and 1 for a refused one.
        result.code = buildSetupFolder(options, out, err);
        result.err = err.str();
        return result;
    }
    // Every file under folder with its bytes, to show that a refused build changed nothing.
    static std::map<std::string, std::string> snapshot(const fs::path& folder) {
        // Keys are full path strings, so two snapshots compare regardless of iteration order;
        // folders get a marker so an added or removed empty folder also shows.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            files[entry.path().string()] = entry.is_regular_file() ? readFile(entry.path()) : "<folder>";
        return files;
    }
};

// outputFolderProblem returns an empty string when it has no objection and the message otherwise;
// {manifest} is the list of files the output must not hold.
TEST_F(OutputFolderTest, AcceptsMissingEmptyAndEarlierOutputs) {
    EXPECT_EQ(outputFolderProblem(product.root() / "new", {manifest}), "");
    fs::create_directories(product.root() / "empty");
    EXPECT_EQ(outputFolderProblem(product.root() / "empty", {manifest}), "");

    // ASSERT stops the test here, since the checks below need this build's output to exist.
    ASSERT_EQ(build(product.root() / "out").code, 0);
    EXPECT_EQ(outputFolderProblem(product.root() / "out", {manifest}), "")
        << "an earlier setup folder (picture and read-me too)";
    ASSERT_EQ(build(product.root() / "one", true).code, 0);
    EXPECT_EQ(outputFolderProblem(product.root() / "one", {manifest}), "") << "an earlier one-file setup";

    // Both are replaced by the next build, folder by one file and back.
    const TBuildResult again = build(product.root() / "out", true);
    EXPECT_EQ(again.code, 0) << again.err;
    // The name comes from "Tarnwick Sample" with the space turned into a hyphen, plus
    // "-setup.exe".
    EXPECT_TRUE(fs::exists(product.root() / "out" / "Tarnwick-Sample-setup.exe"))
        << "no version: no version in the name";
    // The folder build's package is gone, so the one-file build replaced the earlier output
    // instead of writing beside it.
    EXPECT_FALSE(fs::exists(product.root() / "out" / "_setup.pkg"));
    EXPECT_EQ(build(product.root() / "one").code, 0);
    EXPECT_TRUE(fs::exists(product.root() / "one" / "_setup.pkg"));
}

// Whatever the one-file setup was called (chosen, or made from a version since changed, with
// letters beyond ASCII), the next build recognises it by what it holds and replaces it.
TEST_F(OutputFolderTest, AnEarlierOneFileSetupIsRecognisedUnderAnyName) {
    const fs::path one = product.root() / "one";
    // The name is given as UTF-8 bytes.
    const std::string chosen = "Caf\xC3\xA9 Notizen.exe";
    ASSERT_EQ(build(one, true, chosen).code, 0);
    // Building the path from a u8string makes the filesystem read those bytes as UTF-8, not in the
    // narrow system encoding.
    EXPECT_TRUE(fs::exists(one / fs::path(std::u8string(chosen.begin(), chosen.end()))));
    std::string withVersion = kManifest;
    // Inserted before destination, so the version lands in [product] and the default one-file name
    // now carries 2.0.
    withVersion.insert(withVersion.find("destination"), "version     = '2.0'\n");
    writeFile(manifest, withVersion);
    const TBuildResult again = build(one, true);
    EXPECT_EQ(again.code, 0) << again.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(one)) names.push_back(entry.path().filename().string());
    // Exactly one entry: the file under the chosen name was removed, not kept beside the new one.
    EXPECT_EQ(names, std::vector<std::string>{"Tarnwick-Sample-2.0-setup.exe"});
    // A program of the user's, under any name, is never taken for one.
    const fs::path downloads = product.root() / "downloads";
    // Valid program headers under an upper-case extension, yet not written by any build.
    writeFile(downloads / "tool.EXE", fakeProgram(0x8664));
    const TBuildResult refused = build(downloads, true);
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("holds tool.EXE, which no build"), std::string::npos) << refused.err;
    // The refused build left the user's program byte for byte as it was.
    EXPECT_EQ(readFile(downloads / "tool.EXE"), fakeProgram(0x8664));
}

// Both earlier outputs are built first, so some cases can add a foreign entry to a folder that
// otherwise holds only build output.
TEST_F(OutputFolderTest, RefusesFoldersWithAnythingElseNamingTheFirstForeignEntry) {
    ASSERT_EQ(build(product.root() / "out").code, 0);
    ASSERT_EQ(build(product.root() / "one", true).code, 0);
    // concat appends to the last name, giving a sibling of the product folder rather than a child.
    // The fixture does not remove it, so the end of the test does.
    const fs::path outside = fs::path(product.root()).concat("-outside");
    struct TCase {
        const char* what;
        fs::path output;
        std::function<void()> prepare;
        std::string named; // the entry the refusal must name
    } cases[] = {
        {"an unrelated file", outside / "dist", [&] { writeFile(outside / "dist" / "notes.txt", "mine"); },
         "notes.txt"},
        {"an earlier build with a file added", product.root() / "out",
         [&] { writeFile(product.root() / "out" / "b-signing-notes.txt", "mine"); }, "b-signing-notes.txt"},
        {"an earlier build with a folder added", product.root() / "one",
         [&] { fs::create_directories(product.root() / "one" / "archive"); }, "archive"},
        {"a program named like a one-file setup", outside / "downloads",
         [&] { writeFile(outside / "downloads" / "Other-setup.exe", fakeProgram(0x8664)); }, "Other-setup.exe"},
        {"a setup folder whose package is damaged", outside / "damaged",
         [&] {
             // A folder laid out like a setup folder with junk contents; the test expects
             // photo.jpg to be named, not any of these three.
             for (const char* name : {"setup.exe", "_setup.pkg", "_setup.dat"})
                 writeFile(outside / "damaged" / name, "x");
             writeFile(outside / "damaged" / "photo.jpg", "mine");
         },
         "photo.jpg"},
        {"the product folder (-o .)", product.root(), [] {}, "tarnwick.toml"},
        {"the product folder's parent (-o ..)", product.root().parent_path(), [] {},
         product.root().filename().string()},
        {"the folder of the picture", product.root() / "art", [] {}, "intro.jpg"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // weakly_canonical resolves "..", so the path compared against the message is the one the
        // refusal prints.
        const fs::path output = fs::weakly_canonical(c.output);
        // The parent of the product folder is the system's temporary folder: only the product is watched there.
        const fs::path watched = output == product.root().parent_path() ? product.root() : output;
        const auto before = snapshot(watched);
        const TBuildResult result = build(c.output);
        EXPECT_EQ(result.code, 1);
        // The message must give the full canonical output path followed by the entry that case
        // names.
        EXPECT_NE(result.err.find("the output folder " + output.string() + " holds " + c.named), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("nothing written"), std::string::npos) << result.err;
        // Unchanged snapshot: the refused build wrote, replaced and deleted nothing in the watched
        // folder.
        EXPECT_EQ(snapshot(watched), before);
    }
    fs::remove_all(outside);
}

} // namespace
