/*
 * Checks two naming rules. classifyProgramFolder sorts a program-folder name as Inside the
 * product's folder, as its Root, or as Outside it. isPlainFileName accepts only a single file
 * name. Each table is walked in full, and every mismatch is reported with the quoted input, so an
 * empty name shows as a pair of quotes.
 */
#include "engine/program_folder_rules.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(ProgramFolder, OnlyAFolderStrictlyBelowIsTheProductsOwn) {
    using P = TProgramFolderPlacement;
    const struct {
        const char* name;
        P placement;
    } cases[] = {
        {"Tarnwick Notepad", P::Inside},
        {"Tools\\Notepad", P::Inside},
        {"Tools/Notepad", P::Inside},
        {".\\Notepad", P::Inside},
        {"Notepad\\", P::Inside},
        {"a..b", P::Inside}, // dots inside a name are fine
        {"", P::Root},
        {".", P::Root},
        {"\\", P::Root},
        {".\\.", P::Root},
        {"..", P::Outside},
        {"..\\Startup", P::Outside},
        {"Tools\\..\\..", P::Outside},
        {"Tools\\..", P::Outside}, // any climb is refused, even one that would stay inside
        {"...", P::Outside},       // Windows trims trailing dots: as good as ".."
        {".. ", P::Outside},
        {"C:\\Windows", P::Outside},
        {"C:Notepad", P::Outside},
        {"\\Windows", P::Outside},
        {"\\\\server\\share", P::Outside},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyProgramFolder(c.name), c.placement) << '"' << c.name << '"';
}

// Any backslash, slash or drive colon is refused. So is a name made only of dots, and so is the
// empty name; dots inside or after other characters are kept.
TEST(ProgramFolder, ShortcutNamesMustBePlainFileNames) {
    for (const char* good : {"Read Me", "a.b", "Notepad v1.2"}) EXPECT_TRUE(isPlainFileName(good)) << good;
    for (const char* bad : {"", ".", "..", "...", "..\\x", "a\\b", "a/b", "C:x"})
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
}

} // namespace
} // namespace tarnwick
