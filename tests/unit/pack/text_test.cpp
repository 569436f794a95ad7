// Windows-1252 both ways, the DOS times of the data archive, TOML strings as inspect writes them,
// the one-file setup's name and counts as the packager prints them.
#include "counted.h"
#include "cp1252.h"
#include "data_archive.h"
#include "inspect_command.h"
#include "single_file_name.h"

#include <gtest/gtest.h>

namespace {

using namespace tarnwick::pack;

// On success the bytes must round-trip through ansiToUtf8. On failure the fault gives a character
// index, not a byte index: "ab" followed by a three-byte character faults at 2. Cut UTF-8 reports
// code point 0xFFFFFFFF.
TEST(Cp1252, ConvertsWhatTheCodePageHoldsAndNamesTheFirstCharacterItCannot) {
    const struct {
        const char* utf8;
        const char* ansi; // expected bytes when it converts
        int faultIndex;   // -1: converts
        char32_t faultCodePoint;
    } cases[] = {
        {"plain", "plain", -1, 0},
        {"caf\xC3\xA9 \xE2\x82\xAC \xC5\x92", "caf\xE9 \x80 \x8C", -1, 0}, // é € Œ
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "", 0, 0x141},                    // Łódź: Ł first
        {"ab\xE6\x97\xA5", "", 2, 0x65E5}, // a CJK character
        {"x\xC2\x81", "", 1, 0x81},        // a C1 control 1252 leaves undefined
        {"bad\xC3", "", 3, 0xFFFFFFFF},    // cut UTF-8
    };
    for (const auto& c : cases) {
        const TAnsiResult r = utf8ToAnsi(c.utf8);
        if (c.faultIndex < 0) {
            EXPECT_FALSE(r.fault) << c.utf8;
            EXPECT_EQ(r.bytes, c.ansi);
            EXPECT_EQ(ansiToUtf8(r.bytes), c.utf8);
        } else {
            ASSERT_TRUE(r.fault) << c.utf8;
            EXPECT_EQ(r.fault->characterIndex, static_cast<std::size_t>(c.faultIndex)) << c.utf8;
            EXPECT_EQ(r.fault->codePoint, c.faultCodePoint) << c.utf8;
        }
    }
    // Upper-cases 1252 letters beyond ASCII as well: 0xE9 becomes 0xC9 and 0x9A becomes 0x8A.
    EXPECT_EQ(foldAnsiCase("readme \xE9\x9A.TXT"), "README \xC9\x8A.TXT");
}

// The date goes in the high half (years since 1980 from bit 25, month from bit 21, day from bit
// 16). The time goes in the low half (hours from bit 11, minutes from bit 5, seconds halved), so
// 31 seconds is stored as 15.
TEST(DosTimes, UtcCalendarAndTheFormatsLimits) {
    const struct {
        std::int64_t unix;
        std::uint32_t dos;
    } cases[] = {
        {315532800, (0u << 25) | (1u << 21) | (1u << 16)}, // 1980-01-01 00:00:00
        {1715904000 + 13 * 3600 + 45 * 60 + 31,
         (44u << 25) | (5u << 21) | (17u << 16) | (13u << 11) | (45u << 5) | 15u},
        {0, (0u << 25) | (1u << 21) | (1u << 16)},            // before 1980: its first second
        {1709164800, (44u << 25) | (2u << 21) | (29u << 16)}, // 2024-02-29
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dosDateTime(c.unix), c.dos) << c.unix;
        // Times before 1980 clamp to its first second and cannot come back, so only later times
        // are read back. They come back rounded down to even seconds.
        if (c.unix >= 315532800) {
            EXPECT_EQ(unixTimeOfDos(static_cast<std::uint16_t>(c.dos >> 16), static_cast<std::uint16_t>(c.dos)),
                      c.unix / 2 * 2);
        }
    }
}

TEST(TomlStrings, LiteralWhenPossibleEscapedOtherwise) {
    EXPECT_EQ(tomlString("[INSTALLDIR]\\bin"), "'[INSTALLDIR]\\bin'");
    EXPECT_EQ(tomlString("it's"), "\"it's\"");
    EXPECT_EQ(tomlString("a\\b'\"\t"), "\"a\\\\b'\\\"\\u0009\"");
}

// Blanks, even in runs, become one hyphen between words. Characters Windows refuses in names
// become '_', and leading or trailing dots and blanks are dropped. When nothing is left, "product"
// is used. Every result must also pass singleFileNameFault.
TEST(SingleFileName, MadeFromNameAndVersionWithoutBlanksOrRefusedCharacters) {
    const struct {
        const char* product;
        const char* version;
        const char* name;
    } cases[] = {
        {"Tarnwick Notepad", "2.4.1", "Tarnwick-Notepad-2.4.1-setup.exe"},
        {"Tarnwick Notepad", "", "Tarnwick-Notepad-setup.exe"},
        {"Caf\xC3\xA9  Notizen ", "1.0 beta 2", "Caf\xC3\xA9-Notizen-1.0-beta-2-setup.exe"},
        {"A<B>: \"C\"", "1/2", "A_B__-_C_-1_2-setup.exe"},
        {".NET Tool.", "3.", "NET-Tool-3-setup.exe"},
        {"...", "", "product-setup.exe"},
    };
    for (const auto& c : cases) {
        const std::string name = defaultSingleFileName(c.product, c.version);
        EXPECT_EQ(name, c.name) << c.product << " " << c.version;
        EXPECT_EQ(singleFileNameFault(name), std::nullopt) << name;
    }
}

TEST(SingleFileName, AChosenNameIsAWindowsProgramName) {
    for (const char* good : {"notepad-setup.exe", "Notes Setup 2.EXE", "Caf\xC3\xA9.exe"})
        EXPECT_EQ(singleFileNameFault(good), std::nullopt) << good;
    // Refused: no .exe ending, a bare ".exe", a path separator, a colon, a device name such as
    // nul, and a trailing blank.
    for (const char* bad :
         {"notepad-setup", "setup.exe.txt", ".exe", "out/notepad.exe", "a:b.exe", "nul.exe", "setup.exe "})
        EXPECT_NE(singleFileNameFault(bad), std::nullopt) << bad;
}

// Only a count of 1 leaves the word bare; 0 and 2 add "s".
TEST(Counted, OneIsSingularEveryOtherCountPlural) {
    EXPECT_EQ(counted(0, "shortcut"), "0 shortcuts");
    EXPECT_EQ(counted(1, "shortcut"), "1 shortcut");
    EXPECT_EQ(counted(2, "registry record"), "2 registry records");
}

} // namespace
