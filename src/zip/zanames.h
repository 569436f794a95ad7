// Item names between the bytes an archive stores and the component's text, which is UTF-8.
//
// Reading, the first rule that applies decides:
//   1. general-purpose bit 11 set: the bytes are UTF-8;
//   2. an Info-ZIP Unicode Path extra block (0x7075) whose CRC-32 matches the stored bytes: its
//      UTF-8 name (a block whose CRC does not match was left behind by a tool that renamed the
//      item without knowing the block, and is ignored);
//   3. made on MS-DOS, OS/2 or Windows (host 0, 6, 10, 11, 14): the bytes are in the legacy code
//      page, OEM 437 with Options.OEMFileNames, else Windows-1252;
//   4. made anywhere else (Unix, macOS, unknown): the bytes are UTF-8 when they are valid UTF-8
//      (such hosts store the maker's locale, UTF-8 nearly everywhere), else the legacy code page.
// Writing: a name within ASCII is stored as it is, without the flag; any other name is stored as
// UTF-8 with bit 11 set (and never as made on MS-DOS, see ZAEncodeName).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct TZAExtraFieldDataBlock;

constexpr std::uint16_t kUtf8NameFlag = 0x0800;
constexpr std::uint16_t kUnicodePathExtraId = 0x7075;

// The host byte of "version made by" when it is unknown (names rebuilt from local headers).
constexpr int kUnknownHost = -1;
int ZAHostOf(std::uint16_t versionMadeBy);

std::string ZADecodeName(std::string_view stored, std::uint16_t flags, int host,
                         const std::vector<TZAExtraFieldDataBlock>& extraFields, bool oemFileNames);
// The archive comment, which no flag describes, as text: the bytes when they are valid UTF-8,
// else the legacy code page. (The component keeps comments as the bytes they are.)
std::string ZADecodeComment(std::string_view stored, bool oemFileNames);

// The bytes to store for a name. Beyond ASCII it sets bit 11 in flags, and an entry marked as
// made on MS-DOS becomes one made on NTFS (host 11): Info-ZIP's unzip reads the names of MS-DOS
// entries as OEM even under bit 11, and both hosts mean the same attribute bits.
std::string ZAEncodeName(const std::string& name, std::uint16_t& flags, std::uint16_t& versionMadeBy);
// The host part of ZAEncodeName alone, for an entry this component writes anew under a name it
// keeps (its data updated).
void ZAMarkUtf8NameHost(std::uint16_t flags, std::uint16_t& versionMadeBy);

} // namespace tarnwick
