/*
 * Tests the wildcard matching that selects archive items. IsStrMatchPattern is checked against a
 * table, against UTF-8 names and against a brute-force reference over every short string. The file
 * also covers the trailing-dot rules of IsInternalFileMatchMask, TMask and its limit on star
 * groups, the plain and locale-aware comparisons, and the OEM/ANSI tables. The MaskSearch fixture
 * builds an in-memory ZIP of seven entries and drives FindFirst and FindNext. That way masks,
 * exclusions, attribute filters and the Recurse option are checked as the archiver applies them,
 * with found paths reported using backslashes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zip/zamasks.h"
#include "zip/zastrfunc.h"
#include "zip_fixture.h"

namespace tarnwick {
namespace {

// Each row gives a name, a pattern, whether case is ignored, and the expected result. "abc**"
// rejects "abc" although "abc*" accepts it, and "*.*" accepts a name with no dot.
TEST(StrMatchPattern, Table) {
    struct Case {
        const char* name;
        const char* pattern;
        bool ignoreCase;
        bool expected;
    };
    const Case cases[] = {
        {"abc", "a*c", true, true},
        {"abc", "a?", true, false},
        {"ABC", "abc", false, false},
        {"ABC", "abc", true, true},
        {"abc", "*", false, true},
        {"", "*", false, true},
        {"anything", "*.*", false, true},
        {"abc", "abc*", true, true},
        {"abc", "abc**", true, false},
        {"a.b.c", "*.c", true, true},
        {"ab", "a?c", true, false},
        {"readme.txt", "*.TXT", true, true},
        // Names are UTF-8. Letters of the ANSI code page compare without case in the locale order.
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true, true}, // Été, éTÉ
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", false, false},
        // "?" takes one character of any length in bytes.
        {"\xCE\xA9.txt", "?.txt", true, true},                  // Ω
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "??.txt", true, true}, // 日本
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "?.txt", true, false},
        {"\xF0\x9F\x98\x80.txt", "?.txt", true, true}, // an emoji
        {"\xF0\x9F\x98\x80.txt", "*.TXT", true, true},
        {"x\xE6\x97\xA5y", "x*y", true, true},
        // A character beyond the code page equals only itself, whatever its case; the letters
        // around it still compare without case.
        {"\xCE\xA9mega", "\xCF\x89MEGA", true, false}, // Ωmega, ωMEGA
        {"\xCE\xA9"
         "caf\xC3\xA9",
         "\xCE\xA9"
         "CAF\xC3\x89",
         true, true}, // Ωcafé, ΩCAFÉ
        // Bytes of different characters never meet: the lead byte of "å" (C3) is the capital of
        // the lead byte of a CJK character (E3) in Windows-1252.
        {"x\xE3\xA5\x80", "x\xC3\xA5?", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsStrMatchPattern(c.name, c.pattern, c.ignoreCase), c.expected) << c.name << " vs " << c.pattern;
    }
}

// The plain definition of a match: every skip of every star tried in turn. Exponential in the
// number of stars, so only for short strings.
bool referenceMatch(const std::string& name, std::size_t n, const std::string& pattern, std::size_t p) {
    // A lone star left at the end matches whatever remains, even nothing. This check must come
    // before the name-exhausted test, which would otherwise reject it.
    if (pattern.size() - p == 1 && pattern[p] == '*') return true;
    // Once the name is used up, only an exhausted pattern matches. A star that still has pattern
    // after it does not match empty here, which is why "abc**" rejects "abc".
    if (n >= name.size()) return p >= pattern.size();
    if (p >= pattern.size()) return false;
    // A star tries every skip from zero up to all but the last remaining character. Skipping them
    // all could succeed only if the star ended the pattern, and the first check already accepts
    // that case.
    if (pattern[p] == '*') {
        for (std::size_t i = n; i < name.size(); ++i)
            if (referenceMatch(name, i, pattern, p + 1)) return true;
        return false;
    }
    // "?" takes exactly one byte here. The alphabets used are single-byte, so bytes and characters
    // agree.
    if (pattern[p] != '?' && pattern[p] != name[n]) return false;
    return referenceMatch(name, n + 1, pattern, p + 1);
}

// Every string of up to five characters from a small alphabet, with and without wildcards.
std::vector<std::string> allStrings(const std::string& alphabet, std::size_t maxLength) {
    // Builds level by level: begin..end marks the strings of the previous length, and each is
    // extended by every letter. The result holds 1+k+…+k^maxLength strings in order of length: 63
    // names for "ab" and 5, and 1365 patterns for "ab*?".
    std::vector<std::string> out{""};
    for (std::size_t begin = 0, length = 1; length <= maxLength; ++length) {
        const std::size_t end = out.size();
        for (std::size_t i = begin; i < end; ++i)
            for (char c : alphabet) out.push_back(out[i] + c);
        begin = end;
    }
    return out;
}

// Compares every pattern over a, b, * and ? with every name over a and b, case-sensitively,
// against referenceMatch.
TEST(StrMatchPattern, AgreesWithTryingEverySkip) {
    const std::vector<std::string> names = allStrings("ab", 5);
    int disagreements = 0;
    for (const std::string& pattern : allStrings("ab*?", 5)) {
        if (pattern == "*.*") continue;
        for (const std::string& name : names) {
            const bool expected = referenceMatch(name, 0, pattern, 0);
            // Only the first ten disagreements get their own failure line, so a broken matcher
            // does not flood the log. The count still covers all of them.
            if (IsStrMatchPattern(name, pattern, false) != expected && ++disagreements <= 10)
                ADD_FAILURE() << "'" << name << "' vs '" << pattern << "': expected " << expected;
        }
    }
    EXPECT_EQ(disagreements, 0);
}

TEST(StrMatchPattern, ManyStarsInAHostileNameDoNotBacktrackForEver) {
    // An item name used as a mask (renaming, replacing an item): forty stars between letters that
    // never complete a match would take 2^40 steps to reject by trying every skip.
    std::string pattern, name(400, 'a');
    // The pattern is "a*a*…a*b", forty stars ending in a "b" that the name lacks.
    for (int i = 0; i < 40; ++i) pattern += "a*";
    pattern += "b";
    EXPECT_FALSE(IsStrMatchPattern(name, pattern, true));
    // The same pattern must match once the "b" is appended, so the quick rejection does not come
    // from refusing long patterns.
    EXPECT_TRUE(IsStrMatchPattern(name + "b", pattern, true));
    // The item-mask path must also finish and reject.
    EXPECT_FALSE(IsInternalFileMatchMask(name, pattern));
}

// A mask ending in a dot matches a name with no extension or with that same trailing dot. A name's
// trailing dot is ignored against a mask without one, but not the other way round. An empty mask
// matches nothing, and "." matches only the empty name. The whole path is matched, folder
// included, without case.
TEST(InternalFileMatchMask, Table) {
    struct Case {
        const char* name;
        const char* mask;
        bool expected;
    };
    const Case cases[] = {
        {"readme", "*", true},
        {"readme", "*.*", true},
        {"readme", "readme.", true},
        {"README", "readme.", true},
        {"readme.txt", "readme.", false},
        {"readme.", "readme.", true},
        {"file.txt", "", false},
        {"a.txt", "*.*.*", true},
        {"3.twi", "3.twi", true},
        {"13.twi", "3.twi", false},
        {"data/1.twi", "data/*.twi", true},
        {"x/data/1.twi", "data/*.twi", false},
        {"3.TWI", "3.twi", true},
        {"3.twi", "13.twi", false},
        {"3.twi.", "3.twi", true},
        {"3.twi", "3.twi.", false},
        {"3.", "3.", true},
        {"3", "3.", true},
        {"", ".", true},
        {"a", ".", false},
        {"data/1.twi", "DATA/1.TWI", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsInternalFileMatchMask(c.name, c.mask), c.expected) << c.name << " vs " << c.mask;
}

// MatchesMask folds ASCII case and treats "[" and "]" as ordinary characters. "*?" matches the
// empty name.
TEST(Mask, MatchesWithStarsQuestionMarksAndAsciiCase) {
    struct Case {
        const char* mask;
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*", "", true},
        {"a*", "a", true},
        {"*b*", "aXbY", true},
        {"[ab]", "[AB]", true},
        {"*?", "", true},
        {"a*b*c", "aXbXbXc", true},
        {"a*b*c", "aXbXbX", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.expected) << c.mask << " vs " << c.name;
}

// Thirty "*a" groups are accepted, and one more star group makes the TMask constructor throw.
TEST(Mask, MoreThanThirtyStarGroupsIsInvalid) {
    std::string thirty, thirtyOne;
    for (int i = 0; i < 30; ++i) thirty += "*a";
    thirtyOne = thirty + "*b";
    EXPECT_NO_THROW(TMask{thirty});
    // The exception must be a plain Exception rather than an EZAException, so the EZAException
    // handler comes first to catch the wrong type.
    try {
        TMask{thirtyOne};
        FAIL() << "no exception";
    } catch (const EZAException&) {
        FAIL() << "the invalid mask is a plain exception";
    } catch (const Exception& e) {
        // rfind from position 0 can only match at position 0, so this is a prefix test. The
        // position after "(" is left unchecked.
        EXPECT_EQ(e.Message.rfind("'" + thirtyOne + "' is an invalid mask at (", 0), 0u) << e.Message;
    }
}

// The plain variants compare bytes and treat null as the empty string. The L variants compare at
// most the given count, and a count past a shorter string's end brings its terminator into the
// comparison.
TEST(CompareFunctions, Table) {
    EXPECT_LT(Q_PCompStr("abc", "abd"), 0);
    EXPECT_EQ(Q_PCompStr(nullptr, ""), 0);
    EXPECT_GT(Q_PCompStr("b", nullptr), 0);
    EXPECT_EQ(Q_CompStrL("abcX", "abcY", 3), 0);
    EXPECT_EQ(Q_CompStrL("x", "y", 0), 0);
    EXPECT_LT(Q_CompStrL("ab", "abc", 5), 0); // the terminator takes part
    EXPECT_EQ(Q_PCompText("HeLLo", "hello"), 0);
    EXPECT_EQ(Q_CompTextL("ABCx", "abcy", 3), 0);
    // The Ansi text variant folds case for code-page letters beyond ASCII too, while the Ansi
    // string variant keeps them distinct.
    EXPECT_EQ(Q_AnsiPCompText("\xC4rger", "\xE4RGER"), 0);
    EXPECT_NE(Q_AnsiPCompStr("\xC4rger", "\xE4rger"), 0);
    EXPECT_EQ(Q_AnsiCompTextL("abcdef", "ABCxyz", 3), 0);
    // Locale order, not byte order: "a" sorts before "B" although 'a' > 'B' as bytes.
    EXPECT_LT(Q_AnsiPCompText("a", "B"), 0);
    EXPECT_GT(Q_PCompStr("a", "B"), 0);
}

// For the Turkish locale, ZABuildStrTables gives every byte a distinct rank, so IsPermutation is
// true. The Turkish case tables pair the dotted and dotless letters differently from ASCII.
TEST(StrTables, TurkishLocaleRanksDistinctlyAndMapsDottedI) {
    const TZAStrTables t = ZABuildStrTables(kTurkishLocaleId);
    EXPECT_TRUE(t.IsPermutation);
    EXPECT_EQ(TurkishToUpperChars['i'], 0xDD);
    EXPECT_EQ(TurkishToUpperChars[0xFD], 'I');
    EXPECT_EQ(TurkishToLowerChars['I'], 0xFD);
    EXPECT_EQ(TurkishToLowerChars[0xDD], 'i');
    // Upper-casing happens on ranks: the rank of "i" maps to the rank of the dotted capital.
    EXPECT_EQ(t.ToUpperChars[t.ToAnsiChars['i']], t.ToAnsiChars[0xDD]);
    // ToOemChars undoes ToAnsiChars for all 256 bytes, so a rank converts back to its byte.
    for (int n = 0; n < 256; ++n) EXPECT_EQ(t.ToOemChars[t.ToAnsiChars[n]], n);
}

// The default tables are not a permutation, so ToAnsiChars and ToOemChars hold code-page
// conversions rather than ranks. ZAOemToAnsi translates through them.
TEST(StrTables, UsEnglishOrderHasTiesSoCodePageTablesAreUsed) {
    const TZAStrTables& t = ZAStrTables();
    EXPECT_FALSE(t.IsPermutation);
    EXPECT_EQ(t.ToAnsiChars[0x82], 0xE9); // OEM e-acute
    EXPECT_EQ(t.ToOemChars[0xE9], 0x82);
    EXPECT_EQ(ZAOemToAnsi("\x80\x81"), "\xC7\xFC");
}

// Searches through the archiver: which items a mask selects.
class MaskSearch : public ::testing::Test {
protected:
    // Each test gets a fresh archive from fixture(), so changes to Options or the mask lists stay
    // within one test.
    MaskSearch() : archive(test::buildZip(fixture())) {}
    static test::FixtureArchive fixture() {
        test::FixtureArchive a;
        for (const char* name : {"1.twi", "data/1.twi", "data/2.twi", "readme", "readme.txt", "docs/"}) {
            test::FixtureEntry e;
            e.name = name;
            // Each file holds its own name as data, so "data/2.twi" is ten bytes and its CRC can
            // be recomputed below. The folder entry is empty.
            e.data = std::string(name).back() == '/' ? "" : name;
            // docs/ carries 0x10, the bit a search with attributes 16 asks for. hidden.txt carries
            // 0x22, which attributes 0 leaves out.
            if (e.name == "docs/") e.attributes = 0x10;
            a.entries.push_back(e);
        }
        test::FixtureEntry hidden;
        hidden.name = "hidden.txt";
        hidden.data = "h";
        hidden.attributes = 0x22;
        a.entries.push_back(hidden);
        return a;
    }
    // Collects StoredPath plus FileName for every hit. The default of 63 sets all six low bits, so
    // the attribute filter excludes nothing.
    std::vector<std::string> found(const std::string& mask, int attributes = 63, const std::string& exclusion = "") {
        std::vector<std::string> names;
        TZAArchiveItem item;
        for (bool f = archive.archiver.FindFirst(mask, item, exclusion, attributes); f;
             f = archive.archiver.FindNext(item)) {
            names.push_back(item.StoredPath + item.FileName);
        }
        return names;
    }
    test::MemoryArchive archive;
};

TEST_F(MaskSearch, ArgumentMasksSelectByNameOrByPath) {
    using V = std::vector<std::string>;
    // A mask without a folder matches the name in any folder. A mask with a folder matches only
    // that path, with "/", "\\" and case treated alike.
    EXPECT_EQ(found("1.twi"), (V{"1.twi", "data\\1.twi"}));
    EXPECT_EQ(found("data/*.twi"), (V{"data\\1.twi", "data\\2.twi"}));
    EXPECT_EQ(found("DATA\\1.TWI"), (V{"data\\1.twi"}));
    EXPECT_EQ(found("C:1.twi"), (V{"1.twi", "data\\1.twi"})); // the drive is dropped
    EXPECT_EQ(found("readme."), (V{"readme"}));
    EXPECT_EQ(found("*.twi", 63, "2.twi"), (V{"1.twi", "data\\1.twi"}));
    EXPECT_EQ(found("*", 63, "data/*"), (V{"1.twi", "readme", "readme.txt", "docs", "hidden.txt"}));
}

TEST_F(MaskSearch, AttributeFilterExcludesOnlyUnaskedHiddenSystemVolumeAndFolderBits) {
    using V = std::vector<std::string>;
    // With attributes 0, both the hidden file and the folder are left out.
    EXPECT_EQ(found("hidden.txt", 0), V{});
    EXPECT_EQ(found("hidden.txt", 63), (V{"hidden.txt"}));
    EXPECT_EQ(found("docs", 0), V{});
    EXPECT_EQ(found("docs", 16), (V{"docs"}));
    // CheckAttributesMatch(attributes, asked) fails for 0x04 against 0x3B, because 0x3B lacks that
    // bit.
    EXPECT_TRUE(TZABaseArchiver::CheckAttributesMatch(0x21, 0)); // read-only and archive never exclude
    EXPECT_FALSE(TZABaseArchiver::CheckAttributesMatch(0x04, 0x3B));
}

// With Recurse off, a mask without a folder reaches only root items, while a mask naming a folder
// still reaches into it.
TEST_F(MaskSearch, WithoutRecurseOnlyTheMasksOwnFolderCounts) {
    using V = std::vector<std::string>;
    archive.archiver.Options.Recurse = false;
    EXPECT_EQ(found("*.twi"), (V{"1.twi"}));
    EXPECT_EQ(found("data/*.twi"), (V{"data\\1.twi", "data\\2.twi"}));
}

// FindFirst with no mask argument uses FileMasks and ExclusionMasks instead. Each file mask
// selects items, and the exclusion then removes "data\\2.twi".
TEST_F(MaskSearch, PropertyDrivenSearchUsesTheMaskLists) {
    TZAArchiveItem item;
    EXPECT_FALSE(archive.archiver.FindFirst(item)) << "an empty FileMasks selects nothing";
    archive.archiver.Options.Recurse = true;
    archive.archiver.FileMasks = {"data\\*.twi", "readme"};
    archive.archiver.ExclusionMasks = {"*2.twi"};
    std::vector<std::string> names;
    for (bool f = archive.archiver.FindFirst(item); f; f = archive.archiver.FindNext(item))
        names.push_back(item.StoredPath + item.FileName);
    EXPECT_EQ(names, (std::vector<std::string>{"data\\1.twi", "readme"}));
}

// A folder is reported without its trailing slash, with an empty StoredPath and a CompressionRate
// of 100. A nested file reports its folder with a backslash, its size and the CRC of its contents.
TEST_F(MaskSearch, FoundItemCarriesItsFields) {
    TZAArchiveItem item;
    ASSERT_TRUE(archive.archiver.FindFirst("docs", item, "", 63));
    EXPECT_EQ(item.FileName, "docs");
    EXPECT_EQ(item.StoredPath, "");
    EXPECT_EQ(item.CompressionRate, 100);
    ASSERT_TRUE(archive.archiver.FindFirst("2.twi", item, "", 63));
    EXPECT_EQ(item.StoredPath, "data\\");
    EXPECT_EQ(item.UncompressedSize, 10);
    EXPECT_EQ(item.CRC, ZACrc32("data/2.twi", 10));
    EXPECT_EQ(item.LastModFileDate, 0x5A21);
    EXPECT_FALSE(item.Encrypted);
}

} // namespace
} // namespace tarnwick
