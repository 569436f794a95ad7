#include "cp1252.h"

#include <cstdio>

#include "core/code_pages.h"
#include "core/utf8.h"

namespace tarnwick::pack {

namespace {

// The five bytes Windows-1252 leaves undefined: Windows passes them through as C1 controls, but
// a manifest that means one of those controls is a mistake, and a package byte that holds one
// came from nowhere good.
bool isUndefinedByte(unsigned char b) { return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D; }

} // namespace

TAnsiResult utf8ToAnsi(std::string_view utf8) {
    TAnsiResult result;
    std::size_t index = 0;
    for (std::size_t i = 0; i < utf8.size(); ++index) {
        const std::size_t at = i;
        const char32_t cp = nextCodePoint(utf8, i);
        if (cp == kReplacementCharacter && utf8.substr(at, 3) != "\xEF\xBF\xBD") {
            result.fault = TUnmappable{index, 0xFFFFFFFF, std::string(1, utf8[at])};
            return result;
        }
        const std::optional<char> byte = singleByteOf(cp, kWindows1252);
        if (!byte || isUndefinedByte(static_cast<unsigned char>(*byte))) {
            result.fault = TUnmappable{index, cp, std::string(utf8.substr(at, i - at))};
            return result;
        }
        result.bytes += *byte;
    }
    return result;
}

std::string ansiToUtf8(std::string_view ansi) {
    std::string out;
    for (char c : ansi) {
        const unsigned char b = static_cast<unsigned char>(c);
        appendUtf8(out, isUndefinedByte(b) ? kReplacementCharacter : kWindows1252[b]);
    }
    return out;
}

std::string codePointName(char32_t codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

std::string foldAnsiCase(std::string_view ansi) {
    std::string out(ansi);
    for (char& c : out) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 'a' && b <= 'z')
            c = static_cast<char>(b - 32);
        else if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
            c = static_cast<char>(b - 32);
        else if (b == 0x9A || b == 0x9C || b == 0x9E)
            c = static_cast<char>(b - 16); // š œ ž
        else if (b == 0xFF)
            c = static_cast<char>(0x9F); // ÿ
    }
    return out;
}

} // namespace tarnwick::pack
