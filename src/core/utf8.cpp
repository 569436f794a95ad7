/*
 * Decodes UTF-8 one code point at a time through nextCodePoint, the one decoder that toUtf16 and
 * isValidUtf8 both build on, and encodes through appendUtf8, which toUtf8 uses once it has paired
 * surrogates. Malformed input costs exactly one byte and yields U+FFFD, so every walk over the
 * text moves forward.
 */
#include "core/utf8.h"

namespace tarnwick {

char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // The lead byte fixes the length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4; a
    // continuation byte or 0xF8 to 0xFF as a lead gives 0, which fails below.
    const std::size_t length = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    char32_t cp = length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    // Tested before any continuation byte is read, so a sequence cut off at the end of the text
    // never reads past it.
    bool valid = length != 0 && pos + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[pos + k]);
        valid = (c & 0xC0) == 0x80;
        cp = (cp << 6) | (c & 0x3F);
    }
    // The shortest form only, and no surrogates: anything else would let two spellings of one
    // name pass a comparison of bytes.
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // E.g. C0 80 decodes to 0, below kSmallest[2] of 0x80, so this overlong spelling of NUL is
    // rejected.
    if (valid) valid = cp >= kSmallest[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!valid) {
        ++pos;
        return kReplacementCharacter;
    }
    pos += length;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, pos);
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // E.g. U+1F600: 0x1F600 - 0x10000 is 0xF600, giving the pair 0xD83D and 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacementCharacter;
        }
        appendUtf8(out, cp);
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        // A replacement character counts as an error only when the text did not itself hold the
        // three bytes EF BF BD that spell U+FFFD.
        if (nextCodePoint(text, pos) == kReplacementCharacter && text.substr(at, 3) != "\xEF\xBF\xBD") return false;
    }
    return true;
}

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace tarnwick
