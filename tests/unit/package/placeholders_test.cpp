/*
 * Checks that ExpandPlaceholders replaces a bracketed folder name only when it begins the text,
 * with letter case ignored, exactly once and without adding a separator. The folders are passed in
 * the order install dir, program files, system dir, Windows dir and local app data, as the
 * expected results show. An unclosed bracket, a leading blank or a '%' leaves the text as it is,
 * and the empty text stays empty.
 */
#include "package/placeholders.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(ExpandPlaceholders, OnlyALeadingPlaceholderIsReplacedOnce) {
    const TPlaceholderFolders folders{"D:\\Apps\\Editor", "C:\\Program Files", "C:\\Windows\\system32", "C:\\Windows",
                                      "C:\\Users\\ann\\AppData\\Local"};
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[INSTALLDIR]\\bin\\a.exe", "D:\\Apps\\Editor\\bin\\a.exe"},
        {"[INSTALLDIR]Data", "D:\\Apps\\EditorData"}, // no separator is added
        {"[PROGRAMFILES]\\Common", "C:\\Program Files\\Common"},
        {"[SYSTEMDIR]\\x.dll", "C:\\Windows\\system32\\x.dll"},
        {"[WINDIR]", "C:\\Windows"},
        {"[LOCALAPPDATA]\\Programs\\Editor", "C:\\Users\\ann\\AppData\\Local\\Programs\\Editor"},
        {"[LocalAppData]\\x", "C:\\Users\\ann\\AppData\\Local\\x"},
        {"[LOCALAPPDATA", "[LOCALAPPDATA"},
        {"[windir]\\Fonts", "C:\\Windows\\Fonts"}, // letter case ignored
        {"[WinDir]\\Fonts", "C:\\Windows\\Fonts"},
        {"C:\\[WINDIR]", "C:\\[WINDIR]"},            // only the start is examined
        {"[WINDIR][WINDIR]", "C:\\Windows[WINDIR]"}, // at most one replacement
        {"[INSTALLDIR", "[INSTALLDIR"},
        {"[WINDIR", "[WINDIR"},
        {" [WINDIR]", " [WINDIR]"},
        {"100% done %s %d", "100% done %s %d"}, // '%' is not special
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandPlaceholders(c.text, folders), c.expected) << c.text;
}

TEST(ExpandPlaceholders, FirstMatchInTableOrderWins) {
    // "[INSTALLDIR]" names a folder that itself looks like a placeholder: it is not expanded again.
    const TPlaceholderFolders folders{"[WINDIR]", "P", "S", "W"};
    // The replacement is not scanned again, so a folder that reads "[WINDIR]" stays literal.
    EXPECT_EQ(ExpandPlaceholders("[INSTALLDIR]\\x", folders), "[WINDIR]\\x");
}

TEST(ExpandPlaceholders, LongResultIsNeverCut) {
    const TPlaceholderFolders folders{std::string(500, 'd'), "", "", ""};
    // 500 + one backslash + 100 gives 601 bytes; no length limit cuts the result, and the
    // separator lands at offset 500.
    const std::string expanded = ExpandPlaceholders("[INSTALLDIR]\\" + std::string(100, 'f'), folders);
    EXPECT_EQ(expanded.size(), 601u);
    EXPECT_EQ(expanded.substr(500, 2), "\\f");
}

} // namespace
} // namespace tarnwick
