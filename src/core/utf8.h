// Text inside the program is UTF-8. These convert it to and from UTF-16 (what Windows' wide calls
// take) and walk it one character at a time. Malformed input never stops a conversion: a byte
// that starts no valid sequence, an overlong form, a surrogate coded in UTF-8 and a lone
// surrogate in UTF-16 each become U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character starting at text[pos]; pos moves past it (by one byte when it is malformed).
char32_t nextCodePoint(std::string_view text, std::size_t& pos);
void appendUtf8(std::string& out, char32_t codePoint);

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

bool isValidUtf8(std::string_view text);
bool isAscii(std::string_view text);

} // namespace tarnwick
