// The setup program's window-free rules: run mode, setup folder, the temporary folder's name,
// texts, the summary, the browse decision and the background gradient.
#include "app/setup_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

// The file name is taken after the last backslash or colon. Only "setup.exe", in any case, means
// an install run. Any other name, or the exact "-uninstall" argument, means an uninstall.
// "C:\setup.exe\other.exe" uninstalls because its name is other.exe.
TEST(SetupRules, RunModeFollowsArgumentAndFileName) {
    struct Case {
        const char* argument;
        const char* program;
        bool uninstall;
    } cases[] = {
        {"", "C:\\Product\\setup.exe", false},
        {"", "C:\\Product\\Setup.EXE", false},
        {"-uninstall", "C:\\Product\\setup.exe", true},
        {"-Uninstall", "C:\\Product\\setup.exe", false}, // the argument is compared exactly
        {"", "C:\\Product\\uninst.exe", true},
        {"", "C:\\Product\\setup2.exe", true},
        {"", "E:setup.exe", false}, // a colon also ends the folder part
        {"", "C:\\setup.exe\\other.exe", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isUninstallRun(c.argument, c.program), c.uninstall) << c.argument << " " << c.program;
}

// setupFolderOf cuts the file name and every backslash before it, so a doubled separator leaves no
// trailing backslash. A root keeps only "E:", and a bare file name gives "".
TEST(SetupRules, SetupFolderIsTheProgramsFolderWithoutTrailingBackslash) {
    struct Case {
        const char* program;
        const char* folder;
    } cases[] = {
        {"C:\\Apps\\Tool\\setup.exe", "C:\\Apps\\Tool"},
        {"E:\\setup.exe", "E:"},
        {"\\\\server\\share\\setup.exe", "\\\\server\\share"},
        {"C:\\Apps\\\\setup.exe", "C:\\Apps"},
        {"setup.exe", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(setupFolderOf(c.program), c.folder) << c.program;
}

// temporaryFolderName always adds one backslash, so the folder must come without one. The first
// case strips GetTempPath's trailing backslash first: "C:\Windows\TEMP\" becomes
// "...\TEMP\TarnwickInstaller.42\". 32767 is the largest number the sweep below accepts.
TEST(SetupRules, TemporaryFolderHasOneBackslashBeforeItsName) {
    EXPECT_EQ(temporaryFolderName(withoutTrailingBackslash("C:\\Windows\\TEMP\\"), 42),
              "C:\\Windows\\TEMP\\TarnwickInstaller.42\\");
    EXPECT_EQ(temporaryFolderName("c:\\TEMP", 32767), "c:\\TEMP\\TarnwickInstaller.32767\\");
}

TEST(SetupRules, ProductNameReplacesEveryPercentS) {
    EXPECT_EQ(withProductName("%s Setup", "Tool"), "Tool Setup");
    EXPECT_EQ(withProductName("Setup can launch %s and %s.", "Tool"), "Setup can launch Tool and Tool.");
    // The inserted name is not scanned again, so its own "%s" and "%d" come out literally.
    EXPECT_EQ(withProductName("%s Setup", "50%s %d off"), "50%s %d off Setup"); // the name is never a pattern
    EXPECT_EQ(withProductName("no placeholder", "Tool"), "no placeholder");
}

// The summary is three groups of a heading, a value indented by five spaces and a blank line. The
// last group has two values and no blank line. An empty company still yields its "     Company: "
// line, so the count stays nine.
TEST(SetupRules, SummaryHasNineLinesEvenWithAnEmptyCompany) {
    const std::vector<std::string> expected = {"Destination Folder:", "     C:\\Apps\\Tool", "",
                                               "Program Folder:",     "     Tool",           "",
                                               "User Inforation:",    "     Name: Ann",      "     Company: "};
    EXPECT_EQ(settingsSummary("C:\\Apps\\Tool", "Tool", "Ann", ""), expected);
}

// A letter and a colon are a drive even without a backslash. A UNC path counts only when both the
// server and the share name are non-empty. Anything else, including a rooted path without a drive,
// gives "".
TEST(SetupRules, DrivePartIsALetterOrAShare) {
    struct Case {
        const char* path;
        const char* drive;
    } cases[] = {
        {"C:\\Apps", "C:"},
        {"D:\\New Product", "D:"},
        {"C:APPS", "C:"},
        {"Apps\\Tool", ""},
        {"\\Apps\\Tool", ""},
        {"\\\\server\\share\\Tool", "\\\\server\\share"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\", ""}, // no share name
        {"\\\\server", ""},
        {"\\\\\\share", ""}, // no server name
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(drivePartOf(c.path), c.drive) << c.path;
}

TEST(SetupRules, BrowseOutcome) {
    // isFolder alone decides which paths exist, so the outcome depends only on these strings.
    auto isFolder = [](const std::string& path) { return path == "C:\\Exists" || path == "\\\\server\\share\\Tool"; };
    struct Case {
        const char* chosen;
        TBrowseOutcome outcome;
    } cases[] = {
        {"C:\\Shown", TBrowseOutcome::Unchanged},
        {"C:\\Exists", TBrowseOutcome::Accept},
        {"D:\\New Product", TBrowseOutcome::AskCreate},
        {"Apps\\Tool", TBrowseOutcome::Invalid},
        {"\\\\server\\share\\Tool", TBrowseOutcome::Accept},
        {"\\\\server\\share\\New", TBrowseOutcome::AskCreate},
    };
    // Reading the cases: the same path as shown is Unchanged, no drive part is Invalid, an
    // existing folder is Accept, and any other path with a drive or share is AskCreate.
    for (const Case& c : cases) EXPECT_EQ(browseOutcome(c.chosen, "C:\\Shown", isFolder), c.outcome) << c.chosen;
}

TEST(SetupRules, GradientFallsInAnSThroughTheDesignedRows) {
    const auto blue = backgroundGradient();
    const int rows[] = {0, 63, 127, 191, 255, 319, 383, 447, 511};
    const int values[] = {255, 234, 203, 167, 127, 88, 51, 21, 0};
    // The pinned rows are every 64th row minus one, from 0 to 511. The blue falls from 255 to 0
    // along them.
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(blue[static_cast<size_t>(rows[i])], values[i]) << rows[i];
    for (size_t row = 1; row < blue.size(); ++row) {
        ASSERT_LE(blue[row], blue[row - 1]) << "rises at row " << row;
        // 255 spread over 511 rows is about half a step per row. Allowing at most 2 keeps any row
        // from showing a band.
        ASSERT_LE(blue[row - 1] - blue[row], 2) << "a visible step at row " << row;
    }
    // Slow at both ends, steepest in the middle.
    auto fall = [&](size_t from) { return blue[from] - blue[from + 32]; };
    EXPECT_LT(fall(0), fall(240));
    EXPECT_LT(fall(479), fall(240));
}

// What a killed run left is swept by a later run: only names setup itself makes, so a user's or
// another program's files and folders next to ours are never touched.
TEST(SetupRules, OnlyWhatSetupMakesCountsAsLeftBehind) {
    struct Case {
        const char* name;
        // All four predicates run on every name, so the table also checks that no name counts as
        // two kinds.
        bool folder, file, itemFolder, itemFile;
    } cases[] = {
        {"TarnwickInstaller.0", true, false, false, false},
        {"TarnwickInstaller.32767", true, false, false, false},
        {"tarnwickinstaller.123", true, false, false, false},    // the file system ignores case
        {"TarnwickInstaller.32768", false, false, false, false}, // never drawn
        {"TarnwickInstaller.", false, false, false, false},
        {"TarnwickInstaller.12a", false, false, false, false},
        {"TarnwickInstaller.-1", false, false, false, false},
        {"TarnwickInstaller.000001", false, false, false, false},
        {"MyTarnwickInstaller.1", false, false, false, false},
        {"TarnwickInstaller.1.bak", false, false, false, false},
        {"_setup", false, true, false, false},
        {"_SETUPDEC", false, true, false, false},
        {"_setup_datDEC", false, true, false, false},
        {"_setup.pkg", false, false, false, false},
        {"setup.exe", false, false, false, false},
        {"items0", false, false, true, false},
        {"items21474836", false, false, true, false},
        {"items21474837", false, false, false, false},
        {"items", false, false, false, false},
        {"items0x", false, false, false, false},
        {"1.twi", false, false, false, true},
        {"2147483647.TWI", false, false, false, true},
        {"2147483648.twi", false, false, false, false},
        {".twi", false, false, false, false},
        {"1.twi.txt", false, false, false, false},
        {"notes.txt", false, false, false, false},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags each of the four failures with the name being tested.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isLeftTemporaryFolderName(c.name), c.folder);
        EXPECT_EQ(isLeftTemporaryFile(c.name), c.file);
        EXPECT_EQ(isLeftItemFolderName(c.name), c.itemFolder);
        EXPECT_EQ(isLeftItemFileName(c.name), c.itemFile);
    }
}

} // namespace
} // namespace tarnwick
