// Character tables and the Q_ comparisons built on them.
#include "zip/zastrfunc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/utf8.h"
#include "zip/os/os.h"

namespace tarnwick {
namespace {

// Builds the capitals table in steps that overwrite each other. It starts from identity, moves
// ASCII a..z down by 32, then moves 0xE0..0xFE down by 32 except 0xF7, then applies single fixes.
// The later steps win, so 'i' ends at 0xDD rather than 'I'.
constexpr std::array<unsigned char, 256> makeTurkishUpper() {
    std::array<unsigned char, 256> t{};
    for (int n = 0; n < 256; ++n) t[n] = static_cast<unsigned char>(n);
    for (int n = 'a'; n <= 'z'; ++n) t[n] = static_cast<unsigned char>(n - 32);
    for (int n = 0xE0; n <= 0xFE; ++n) {
        if (n != 0xF7) t[n] = static_cast<unsigned char>(n - 32);
    }
    t['i'] = 0xDD; // i -> dotted capital I
    t[0xFD] = 'I'; // dotless i -> I
    t[0xFF] = 0x9F;
    t[0x9A] = 0x8A;
    t[0x9C] = 0x8C;
    return t;
}

// Mirrors makeTurkishUpper: identity, A..Z and 0xC0..0xDE (not 0xD7) up by 32, then fixes. Each
// fix pairs with one there; upper['i'] is 0xDD and here lower[0xDD] is 'i'.
constexpr std::array<unsigned char, 256> makeTurkishLower() {
    std::array<unsigned char, 256> t{};
    for (int n = 0; n < 256; ++n) t[n] = static_cast<unsigned char>(n);
    for (int n = 'A'; n <= 'Z'; ++n) t[n] = static_cast<unsigned char>(n + 32);
    for (int n = 0xC0; n <= 0xDE; ++n) {
        if (n != 0xD7) t[n] = static_cast<unsigned char>(n + 32);
    }
    t['I'] = 0xFD;
    t[0xDD] = 'i';
    t[0x9F] = 0xFF;
    t[0x8A] = 0x9A;
    t[0x8C] = 0x9C;
    return t;
}

// A collation for code page 1254: everything that is not a letter in byte order, then the
// letters of the Turkish alphabet (with the other Latin letters after their base), small
// before capital.
constexpr std::array<unsigned char, 256> makeTurkishRank() {
    constexpr auto upper = makeTurkishUpper();
    constexpr auto lower = makeTurkishLower();
    // Sort key: letters get (alphabet position, variant, case); others come first.
    const char alphabet[] = "abc\xE7"
                            "defg\xF0h\xFDijklmno\xF6prs\xFEtu\xFCvyzqwx";
    std::array<int, 256> key{};
    for (int n = 0; n < 256; ++n) {
        // A byte counts as a letter when either table changes it. Any other byte keeps its own
        // value as key, which is below 1000, so all of them rank before every letter, in byte
        // order.
        const bool isLetter = upper[n] != n || lower[n] != n;
        if (!isLetter) {
            key[n] = n;
            continue;
        }
        // Small and capital forms share the small form's place. 'I' lowers to 0xFD and so sorts
        // with that letter, while 0xDD lowers to 'i' and sorts with 'i'.
        const unsigned char small = (lower[n] != n) ? lower[n] : static_cast<unsigned char>(n);
        int position = 200; // letters outside the alphabet after it, in byte order
        // The scan keeps the last match. A small form the string lacks stays at 200, past the
        // string's length.
        for (int i = 0; alphabet[i] != '\0'; ++i) {
            if (static_cast<unsigned char>(alphabet[i]) == small) position = i;
        }
        // position*1024 outweighs small*2+1, which is at most 511, so the alphabet position
        // decides first, then the small byte, then the case bit. For example 'a' gives 1000+0+194
        // = 1194, 'A' gives 1195 and 'b' gives 1000+1024+196 = 2220, so a < A < b.
        key[n] = 1000 + position * 1024 + small * 2 + (small == n ? 0 : 1);
    }
    std::array<int, 256> order{};
    for (int n = 0; n < 256; ++n) order[n] = n;
    // Equal keys fall back to byte order, so the order is total and every byte gets a place of its
    // own.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return key[a] != key[b] ? key[a] < key[b] : a < b; });
    std::array<unsigned char, 256> rank{};
    // order[r] is the byte at place r, so rank[byte] = r. The result is a permutation of 0..255.
    for (int r = 0; r < 256; ++r) rank[order[r]] = static_cast<unsigned char>(r);
    return rank;
}

constexpr auto kTurkishUpper = makeTurkishUpper();
constexpr auto kTurkishLower = makeTurkishLower();

// Walks at most limit bytes and consults the map only for bytes that differ. The result is the
// difference of the mapped bytes at the first mismatch; a terminator reached while equal gives 0.
// With a table taking small letters to capitals, "ab" vs "AB" maps 'a' and 'A' both to 'A', then
// 'b' and 'B' both to 'B', and ends at the shared 0 with 0.
int compareBytes(const unsigned char* a, const unsigned char* b, std::size_t limit, const unsigned char* map) {
    for (std::size_t i = 0; i < limit; ++i) {
        unsigned char ca = a[i], cb = b[i];
        if (ca != cb && map != nullptr) {
            ca = map[ca];
            cb = map[cb];
        }
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        // This test comes after the mismatch test, so a pair that maps to the same byte ends the
        // walk here only when that byte is 0.
        if (ca == 0) return 0;
    }
    return 0;
}

const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }

// The shorter string's terminator takes part: compare up to one past the shorter length.
int compareCounted(const std::string& s1, const std::string& s2, unsigned maxLength, const unsigned char* map) {
    if (maxLength == 0) return 0;
    // c_str() keeps a 0 at index size(), so the +1 lets the shorter string's terminator be
    // compared. "ab" vs "abc" with maxLength 10 gives limit 3, and index 2 compares 0 with 'c' for
    // a negative result. With maxLength 2 the limit is 2 and the result is 0.
    const std::size_t limit = std::min<std::size_t>(maxLength, std::min(s1.size(), s2.size()) + 1);
    return compareBytes(reinterpret_cast<const unsigned char*>(s1.c_str()),
                        reinterpret_cast<const unsigned char*>(s2.c_str()), limit, map);
}

// Translates each byte before the first 0 of s. The extra last slot stays 0, so compareBytes still
// meets a terminator at the end of the ranked text.
std::vector<unsigned char> ranked(const char* s, const unsigned char* table) {
    std::vector<unsigned char> out(std::strlen(s) + 1, 0);
    for (std::size_t i = 0; s[i] != '\0'; ++i) out[i] = table[static_cast<unsigned char>(s[i])];
    return out;
}

int ansiCompare(const std::string& s1, const std::string& s2, unsigned maxLength, bool counted, bool ignoreCase) {
    const TZAStrTables& t = ZAStrTables();
    // The case table is itself in rank space (see ZABuildStrTables), so ranked texts are
    // case-mapped and compared by the same compareBytes.
    if (t.IsPermutation) {
        // Rank space: the plain comparison of ranks is the locale order.
        const auto a = ranked(s1.c_str(), t.ToAnsiChars);
        const auto b = ranked(s2.c_str(), t.ToAnsiChars);
        // Both vectors end in their 0 slot, so the shorter size still includes a terminator to
        // compare.
        std::size_t limit = std::min(a.size(), b.size());
        if (counted) {
            if (maxLength == 0) return 0;
            limit = std::min<std::size_t>(limit, maxLength);
        }
        return compareBytes(a.data(), b.data(), limit, ignoreCase ? t.ToUpperChars : nullptr);
    }
    // strlen stops at an embedded 0, so only the text before it takes part, as ranked does.
    std::size_t la = std::strlen(s1.c_str()), lb = std::strlen(s2.c_str());
    if (counted) {
        la = std::min<std::size_t>(la, maxLength);
        lb = std::min<std::size_t>(lb, maxLength);
    }
    return zaos::compareAnsi(s1.c_str(), la, s2.c_str(), lb, ignoreCase);
}

} // namespace

const unsigned char TurkishToUpperChars[256] = {
#define ROW(i)                                                                                                         \
    kTurkishUpper[i], kTurkishUpper[i + 1], kTurkishUpper[i + 2], kTurkishUpper[i + 3], kTurkishUpper[i + 4],          \
        kTurkishUpper[i + 5], kTurkishUpper[i + 6], kTurkishUpper[i + 7]
#include "zip/zastrfunc_rows.inc"
#undef ROW
};
const unsigned char TurkishToLowerChars[256] = {
#define ROW(i)                                                                                                         \
    kTurkishLower[i], kTurkishLower[i + 1], kTurkishLower[i + 2], kTurkishLower[i + 3], kTurkishLower[i + 4],          \
        kTurkishLower[i + 5], kTurkishLower[i + 6], kTurkishLower[i + 7]
#include "zip/zastrfunc_rows.inc"
#undef ROW
};
namespace {
constexpr auto kTurkishRank = makeTurkishRank();
}
const unsigned char TurkishToAnsiChars[256] = {
#define ROW(i)                                                                                                         \
    kTurkishRank[i], kTurkishRank[i + 1], kTurkishRank[i + 2], kTurkishRank[i + 3], kTurkishRank[i + 4],               \
        kTurkishRank[i + 5], kTurkishRank[i + 6], kTurkishRank[i + 7]
#include "zip/zastrfunc_rows.inc"
#undef ROW
};

TZAStrTables ZABuildStrTables(std::uint32_t localeId) {
    TZAStrTables t{};
    const bool turkish = localeId == kTurkishLocaleId;
    if (turkish) {
        std::memcpy(t.ToAnsiChars, TurkishToAnsiChars, 256);
    } else {
        // A byte's value is the count of bytes the locale puts before it, which takes 65536
        // single-byte comparisons. Bytes the locale holds equal get the same count, and a value
        // goes unused.
        for (int n = 0; n < 256; ++n) {
            const char cn = static_cast<char>(n);
            int before = 0;
            for (int p = 0; p < 256; ++p) {
                const char cp = static_cast<char>(p);
                if (zaos::compareAnsi(&cp, 1, &cn, 1, false) < 0) ++before;
            }
            t.ToAnsiChars[n] = static_cast<unsigned char>(before > 255 ? 255 : before);
        }
    }
    // The table is a permutation exactly when all of 0..255 appear. A single tie leaves a gap and
    // makes it false.
    bool seen[256] = {};
    for (int n = 0; n < 256; ++n) seen[t.ToAnsiChars[n]] = true;
    t.IsPermutation = std::all_of(std::begin(seen), std::end(seen), [](bool b) { return b; });
    if (t.IsPermutation) {
        // ToOemChars takes the inverse map, from rank back to byte.
        for (int n = 0; n < 256; ++n) t.ToOemChars[t.ToAnsiChars[n]] = static_cast<unsigned char>(n);
        for (int n = 0; n < 256; ++n) {
            const unsigned char up = turkish ? TurkishToUpperChars[n] : zaos::ansiUpper(static_cast<unsigned char>(n));
            const unsigned char low = turkish ? TurkishToLowerChars[n] : zaos::ansiLower(static_cast<unsigned char>(n));
            // Both indexed and filled with ranks: the rank of n maps to the rank of n's capital or
            // small form, so these tables apply directly to ranked text.
            t.ToUpperChars[t.ToAnsiChars[n]] = t.ToAnsiChars[up];
            t.ToLowerChars[t.ToAnsiChars[n]] = t.ToAnsiChars[low];
        }
    } else {
        // Without a permutation the tables hold plain byte maps from the seam. ToAnsiChars is
        // overwritten with the OEM-to-ANSI map, replacing the counts above.
        for (int n = 0; n < 256; ++n) {
            const auto c = static_cast<unsigned char>(n);
            t.ToUpperChars[n] = zaos::ansiUpper(c);
            t.ToLowerChars[n] = zaos::ansiLower(c);
            t.ToOemChars[n] = zaos::ansiToOem(c);
            t.ToAnsiChars[n] = zaos::oemToAnsi(c);
        }
    }
    return t;
}

const TZAStrTables& ZAStrTables() {
    // Built on the first call with the locale of that moment. C++ initialises the local static
    // once, even under concurrent first calls, and later locale changes are not seen.
    static const TZAStrTables tables = ZABuildStrTables(zaos::userDefaultLocaleId());
    return tables;
}

int Q_PCompStr(const char* s1, const char* s2) {
    // SIZE_MAX as limit: only a mismatch or a shared terminator ends the walk.
    return compareBytes(reinterpret_cast<const unsigned char*>(orEmpty(s1)),
                        reinterpret_cast<const unsigned char*>(orEmpty(s2)), SIZE_MAX, nullptr);
}
int Q_CompStrL(const std::string& s1, const std::string& s2, unsigned maxLength) {
    return compareCounted(s1, s2, maxLength, nullptr);
}
int Q_PCompText(const char* s1, const char* s2) {
    return compareBytes(reinterpret_cast<const unsigned char*>(orEmpty(s1)),
                        reinterpret_cast<const unsigned char*>(orEmpty(s2)), SIZE_MAX, ZAStrTables().ToUpperChars);
}
int Q_CompTextL(const std::string& s1, const std::string& s2, unsigned maxLength) {
    return compareCounted(s1, s2, maxLength, ZAStrTables().ToUpperChars);
}
int Q_AnsiPCompStr(const char* s1, const char* s2) { return ansiCompare(orEmpty(s1), orEmpty(s2), 0, false, false); }
int Q_AnsiCompStrL(const std::string& s1, const std::string& s2, unsigned maxLength) {
    return ansiCompare(s1, s2, maxLength, true, false);
}
int Q_AnsiPCompText(const char* s1, const char* s2) { return ansiCompare(orEmpty(s1), orEmpty(s2), 0, false, true); }
int Q_AnsiCompTextL(const std::string& s1, const std::string& s2, unsigned maxLength) {
    return ansiCompare(s1, s2, maxLength, true, true);
}

void Q_PStrToAnsi(char* s) {
    const TZAStrTables& t = ZAStrTables();
    // nullptr or an empty string changes nothing. Bytes are replaced in place up to the
    // terminator.
    for (; s != nullptr && *s != '\0'; ++s) *s = static_cast<char>(t.ToAnsiChars[static_cast<unsigned char>(*s)]);
}
void Q_PStrToOem(char* s) {
    const TZAStrTables& t = ZAStrTables();
    for (; s != nullptr && *s != '\0'; ++s) *s = static_cast<char>(t.ToOemChars[static_cast<unsigned char>(*s)]);
}

namespace {

// The ANSI code page both ways, taken from the seam once.
struct TAnsiCodePage {
    char32_t charOf[256] = {};
    std::unordered_map<char32_t, unsigned char> byteOf;
    TAnsiCodePage() {
        // Characters below 0x80 stay out of byteOf, since ZAAnsiByteOf and ZAAnsiCharOf handle
        // them without the tables. When two bytes give the same character, emplace keeps the lower
        // byte.
        for (int n = 0; n < 256; ++n) {
            charOf[n] = zaos::ansiCharOf(static_cast<unsigned char>(n));
            // A byte that is no character alone (a lead byte of a double-byte code page) gives 0.
            if (n >= 0x80 && charOf[n] != 0) byteOf.emplace(charOf[n], static_cast<unsigned char>(n));
        }
    }
};

const TAnsiCodePage& ansiCodePage() {
    // One table per process, filled on first use.
    static const TAnsiCodePage page;
    return page;
}

// Each character mapped through its ANSI byte where it has one; the others kept.
template <class Map>
std::string mapCharacters(const std::string& s, Map map) {
    // ASCII text maps byte for byte without decoding.
    if (isAscii(s)) {
        std::string out = s;
        for (char& c : out) c = static_cast<char>(map(static_cast<unsigned char>(c)));
        return out;
    }
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        // nextCodePoint moves pos past the character it returns.
        const char32_t c = nextCodePoint(s, pos);
        unsigned char byte = 0;
        // A character the code page holds goes to its byte, through map, and back to a character.
        // One it lacks is kept as it is.
        const char32_t mapped = ZAAnsiByteOf(c, byte) ? ZAAnsiCharOf(map(byte)) : c;
        appendUtf8(out, mapped != 0 ? mapped : c); // 0: mapped to a byte that is no character alone
    }
    return out;
}

// Texts beyond the ANSI code page: the same characters in the same order, those the code page
// holds equal when their capitals are.
std::string caselessCharacters(const std::string& s) {
    return mapCharacters(s, [](unsigned char c) { return zaos::ansiUpper(c); });
}

} // namespace

bool ZAAnsiByteOf(char32_t c, unsigned char& byte) {
    // Below 0x80 the byte is the character itself. Above, only characters in the reverse map
    // count, and on false byte is left unchanged.
    if (c < 0x80) {
        byte = static_cast<unsigned char>(c);
        return true;
    }
    const auto& byteOf = ansiCodePage().byteOf;
    const auto found = byteOf.find(c);
    if (found == byteOf.end()) return false;
    byte = found->second;
    return true;
}

// A byte with no character of its own gives 0 here, as charOf holds it.
char32_t ZAAnsiCharOf(unsigned char byte) { return byte < 0x80 ? byte : ansiCodePage().charOf[byte]; }

bool ZAToAnsi(std::string_view utf8, std::string& ansi) {
    ansi.clear();
    // ASCII text is already its own ANSI form, so it is copied unchanged.
    if (isAscii(utf8)) {
        ansi.assign(utf8);
        return true;
    }
    for (std::size_t pos = 0; pos < utf8.size();) {
        unsigned char byte = 0;
        // Returns false at the first character the code page lacks, with ansi holding the bytes
        // converted before it.
        if (!ZAAnsiByteOf(nextCodePoint(utf8, pos), byte)) return false;
        ansi += static_cast<char>(byte);
    }
    return true;
}

std::string ZAAnsiLowerCase(const std::string& s) {
    return mapCharacters(s, [](unsigned char c) { return zaos::ansiLower(c); });
}
std::string ZAAnsiUpperCase(const std::string& s) {
    return mapCharacters(s, [](unsigned char c) { return zaos::ansiUpper(c); });
}
namespace {
struct CodePageTables {
    unsigned char oemToAnsi[256];
    unsigned char ansiToOem[256];
    CodePageTables() {
        for (int n = 0; n < 256; ++n) {
            // One seam call per byte value and direction, once per process.
            oemToAnsi[n] = zaos::oemToAnsi(static_cast<unsigned char>(n));
            ansiToOem[n] = zaos::ansiToOem(static_cast<unsigned char>(n));
        }
    }
};
// Names convert byte by byte on every directory load; one seam call per byte value is enough.
const CodePageTables& codePages() {
    static const CodePageTables tables;
    return tables;
}
} // namespace

std::string ZAOemToAnsi(const std::string& s) {
    const unsigned char* map = codePages().oemToAnsi;
    std::string out = s;
    // Each byte is replaced through the table, and the length never changes.
    for (char& c : out) c = static_cast<char>(map[static_cast<unsigned char>(c)]);
    return out;
}
std::string ZAAnsiToOem(const std::string& s) {
    const unsigned char* map = codePages().ansiToOem;
    std::string out = s;
    for (char& c : out) c = static_cast<char>(map[static_cast<unsigned char>(c)]);
    return out;
}
bool ZASameText(const std::string& a, const std::string& b) {
    // Nearly every name is ASCII, and ASCII is its own ANSI form: no copies for those.
    if (isAscii(a) && isAscii(b)) return zaos::compareAnsi(a.c_str(), a.size(), b.c_str(), b.size(), true) == 0;
    std::string ansiA, ansiB;
    // Both conversions run before any test, so each flag is known for the cases below.
    const bool inA = ZAToAnsi(a, ansiA), inB = ZAToAnsi(b, ansiB);
    if (inA && inB) return zaos::compareAnsi(ansiA.c_str(), ansiA.size(), ansiB.c_str(), ansiB.size(), true) == 0;
    // One text holds a character the other cannot: only a text beyond the code page can equal it.
    if (inA || inB) return false;
    // Neither text fits the code page. Characters the page holds compare by their capitals; any
    // other character is kept as it is and so equals only itself.
    return caselessCharacters(a) == caselessCharacters(b);
}

bool ZACaselessKey(const std::string& text, std::string& key) {
    // ASCII and convertible texts get the seam's sort key of their ANSI bytes, and the seam's
    // success is returned.
    if (isAscii(text)) return zaos::caselessSortKey(text.data(), text.size(), key);
    std::string ansi;
    if (ZAToAnsi(text, ansi)) return zaos::caselessSortKey(ansi.data(), ansi.size(), key);
    // Such a key may meet a key of the locale's by chance; a look-up checks every name it finds.
    key = caselessCharacters(text);
    // This branch always succeeds, so a false result can come only from the seam.
    return true;
}

} // namespace tarnwick
