// UTF-8 to UTF-16 and back, malformed input, and the single-byte code pages.
#include "core/code_pages.h"
#include "core/utf8.h"

#include <gtest/gtest.h>

namespace {

using namespace tarnwick;

TEST(Utf8, RoundTripsThroughUtf16IncludingPairsOutsideTheBasicPlane) {
    const struct {
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"C:\\Program Files\\Caf\xC3\xA9", u"C:\\Program Files\\Caf\u00E9"},
        {"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", u"\u03A9\u03BC\u03AD\u03B3\u03B1"}, // Ωμέγα
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", u"\u65E5\u672C\u8A9E"},                 // 日本語
        {"a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z"},                                       // 😀: a surrogate pair
    };
    // Each case must convert both ways to exactly the listed form; the last case shows one
    // four-byte sequence becoming two UTF-16 units and coming back unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(toUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(toUtf8(c.utf16), c.utf8) << c.utf8;
        EXPECT_TRUE(isValidUtf8(c.utf8)) << c.utf8;
    }
}

// Each rejected byte yields its own U+FFFD: two for the overlong C0 AF, three for ED A0 80, four
// for the sequence past U+10FFFF, while the ASCII beside them is kept.
TEST(Utf8, MalformedInputBecomesReplacementCharactersAndTheRestSurvives) {
    const struct {
        const char* label;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"a sequence cut at the end", "ab\xC3", u"ab\uFFFD"},
        {"a stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"a Windows-1252 byte", "caf\xE9.txt", u"caf\uFFFD.txt"},
        {"an overlong slash", "a\xC0\xAFz", u"a\uFFFD\uFFFDz"},
        {"a surrogate coded in UTF-8", "\xED\xA0\x80!", u"\uFFFD\uFFFD\uFFFD!"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toUtf16(c.utf8), c.utf16) << c.label;
        EXPECT_FALSE(isValidUtf8(c.utf8)) << c.label;
    }
    // Validity is judged on the bytes, so a properly encoded U+FFFD passes even though malformed
    // input also decodes to that character.
    EXPECT_TRUE(isValidUtf8("\xEF\xBF\xBD")) << "a replacement character that was written as one";
    // Each unpaired surrogate, leading or trailing, becomes EF BF BD rather than being dropped.
    EXPECT_EQ(toUtf8(u"x\xD800y\xDC00"), "x\xEF\xBF\xBDy\xEF\xBF\xBD") << "lone surrogates";
}

TEST(CodePages, DecodeEveryByteAsWindowsDoesAndEncodeOnlyWhatTheyHold) {
    EXPECT_EQ(windows1252ToUtf8("Caf\xE9 \x80 M\xFCller \x96 \x9C"),
              "Caf\xC3\xA9 \xE2\x82\xAC M\xC3\xBCller \xE2\x80\x93 \xC5\x93");
    EXPECT_EQ(windows1252ToUtf8("\x81\x8D"), "\xC2\x81\xC2\x8D") << "undefined bytes pass through as C1 controls";
    EXPECT_EQ(singleByteToUtf8("\x80\x81\xE0\xE1", kCodePage437), "\xC3\x87\xC3\xBC\xCE\xB1\xC3\x9F"); // Çüαß
    // Every one of the 256 byte values must survive decode then encode in both pages, so the
    // undefined 1252 bytes that pass through as C1 controls must map back to themselves too.
    for (int n = 0; n < 256; ++n) {
        const std::string byte(1, static_cast<char>(n));
        EXPECT_EQ(utf8ToSingleByte(windows1252ToUtf8(byte), kWindows1252), byte) << n;
        EXPECT_EQ(utf8ToSingleByte(singleByteToUtf8(byte, kCodePage437), kCodePage437), byte) << n;
    }
    // std::nullopt means some character has no byte in the target page.
    EXPECT_EQ(utf8ToSingleByte("\xCE\xA9", kWindows1252), std::nullopt) << "Greek is not in 1252";
    EXPECT_EQ(utf8ToSingleByte("\xCE\xA9", kCodePage437), "\xEA") << "but capital omega is in 437";
    EXPECT_TRUE(isAscii("plain/name.txt"));
    EXPECT_FALSE(isAscii("caf\xC3\xA9"));
}

} // namespace
