// Single-byte code pages as tables of UTF-16 code units, for the texts that arrive in one: the
// package's texts (Windows-1252 whatever the machine's code page) and archive item names from
// MS-DOS hosts (code page 437, the OEM code page of US and Western European systems).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

extern const char16_t kWindows1252[256];
extern const char16_t kCodePage437[256];

std::string singleByteToUtf8(std::string_view bytes, const char16_t (&table)[256]);
// The byte the code page has for codePoint; none when it has no such character (a character of
// the range 0x80-0xFF in several places is found at the first).
std::optional<char> singleByteOf(char32_t codePoint, const char16_t (&table)[256]);
// The whole text in the code page, or nothing when one of its characters is not there.
std::optional<std::string> utf8ToSingleByte(std::string_view utf8, const char16_t (&table)[256]);

std::string windows1252ToUtf8(std::string_view bytes);

} // namespace tarnwick
