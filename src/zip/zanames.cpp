// Decoding and encoding of item names (rules in zanames.h).
#include "zip/zanames.h"

#include "core/code_pages.h"
#include "core/utf8.h"
#include "zip/zacrypt.h"
#include "zip/zadirmanager.h"

namespace tarnwick {
namespace {

// Hosts whose tools store names in the OEM (or ANSI) code page of the machine: MS-DOS and OS/2
// FAT, OS/2 HPFS, Windows NTFS (10 in the format's list, 11 as Info-ZIP and this component write
// it) and VFAT.
bool isLegacyCodePageHost(int host) { return host == 0 || host == 6 || host == 10 || host == 11 || host == 14; }

std::string fromLegacyCodePage(std::string_view stored, bool oemFileNames) {
    return singleByteToUtf8(stored, oemFileNames ? kCodePage437 : kWindows1252);
}

// The block's UTF-8 name when it belongs to exactly these stored bytes; empty otherwise.
std::string unicodePathOf(std::string_view stored, const std::vector<TZAExtraFieldDataBlock>& extraFields) {
    for (const TZAExtraFieldDataBlock& block : extraFields) {
        // Version 1, CRC-32 of the stored name, then the name.
        if (block.HeaderID != kUnicodePathExtraId || block.Data.size() < 6 || block.Data[0] != 1) continue;
        const std::uint32_t crc =
            static_cast<std::uint32_t>(block.Data[1]) | (static_cast<std::uint32_t>(block.Data[2]) << 8) |
            (static_cast<std::uint32_t>(block.Data[3]) << 16) | (static_cast<std::uint32_t>(block.Data[4]) << 24);
        if (crc != ZACrc32(stored.data(), stored.size())) continue;
        std::string name(reinterpret_cast<const char*>(block.Data.data() + 5), block.Data.size() - 5);
        if (name.find('\0') != std::string::npos || !isValidUtf8(name)) continue;
        return name;
    }
    return {};
}

// Malformed UTF-8 under bit 11 still gives valid text: each bad byte becomes U+FFFD.
std::string wellFormed(std::string_view utf8) {
    if (isValidUtf8(utf8)) return std::string(utf8);
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) appendUtf8(out, nextCodePoint(utf8, pos));
    return out;
}

} // namespace

int ZAHostOf(std::uint16_t versionMadeBy) { return versionMadeBy >> 8; }

std::string ZADecodeName(std::string_view stored, std::uint16_t flags, int host,
                         const std::vector<TZAExtraFieldDataBlock>& extraFields, bool oemFileNames) {
    if ((flags & kUtf8NameFlag) != 0) return wellFormed(stored);
    // Before the ASCII shortcut: a writer that could not store a character puts "?" in its place.
    if (std::string unicode = unicodePathOf(stored, extraFields); !unicode.empty()) return unicode;
    if (isAscii(stored)) return std::string(stored);
    if (isLegacyCodePageHost(host)) return fromLegacyCodePage(stored, oemFileNames);
    if (isValidUtf8(stored)) return std::string(stored);
    return fromLegacyCodePage(stored, oemFileNames);
}

std::string ZADecodeComment(std::string_view stored, bool oemFileNames) {
    if (isValidUtf8(stored)) return std::string(stored);
    return fromLegacyCodePage(stored, oemFileNames);
}

std::string ZAEncodeName(const std::string& name, std::uint16_t& flags, std::uint16_t& versionMadeBy) {
    if (isAscii(name)) return name;
    flags |= kUtf8NameFlag;
    ZAMarkUtf8NameHost(flags, versionMadeBy);
    return name;
}

void ZAMarkUtf8NameHost(std::uint16_t flags, std::uint16_t& versionMadeBy) {
    if ((flags & kUtf8NameFlag) != 0 && ZAHostOf(versionMadeBy) == 0)
        versionMadeBy = static_cast<std::uint16_t>((11 << 8) | (versionMadeBy & 0xFF));
}

} // namespace tarnwick
