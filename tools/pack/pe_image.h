// A Windows program's headers and section table, read from its bytes (PE32 for i686, PE32+ for
// x86_64), and the one change the packager makes to a program: a new resource section.
//
//   DOS header ("MZ", e_lfanew at 60) -> "PE\0\0" -> COFF header (20 bytes) -> optional header
//   (magic 0x10B or 0x20B, ..., data directories) -> section table (40 bytes a section) -> the
//   sections' bytes -> whatever follows them (a COFF symbol table in an unstripped program)
//
// The resource section is rewritten in its place. Only sections that nothing but a data directory
// points at may follow it (the base relocations and the debug information a linker puts last, all
// marked discardable); they move up or down by the change in size, and so does what follows them.
// A program without resources gets a new section at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::pack {

// A program the packager cannot read or change; the message says what is wrong with it.
class EPeFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TPeSection {
    std::string name; // up to 8 characters, as stored ("/4" for a long name kept in the string table)
    std::uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0, characteristics = 0;
};

struct TPeDataDirectory {
    std::uint32_t rva = 0, size = 0; // the security directory holds a file offset instead of an RVA
};

inline constexpr unsigned kResourceDirectory = 2;
inline constexpr unsigned kSecurityDirectory = 4;
inline constexpr unsigned kDebugDirectory = 6;

struct TPeLayout {
    bool pe32Plus = false;
    std::size_t coffOffset = 0; // the COFF header, just after "PE\0\0"
    std::size_t optionalOffset = 0;
    std::size_t sectionTableOffset = 0;
    std::uint32_t sectionAlignment = 0, fileAlignment = 0, sizeOfHeaders = 0, sizeOfImage = 0;
    std::vector<TPeDataDirectory> directories;
    std::vector<TPeSection> sections; // in table order
};

// Throws EPeFormat for anything that is not a complete PE32 or PE32+ image.
TPeLayout readPeLayout(std::span<const unsigned char> image);

// Where the bytes at rva..rva+size lie in the file; throws EPeFormat when no section holds them.
std::size_t fileOffsetOfRva(const TPeLayout& layout, std::uint32_t rva, std::uint32_t size, const char* what);

// The image with its resource section replaced by makeSection(rva of the section)'s bytes, every
// header that depends on it mended: section sizes and places, SizeOfImage, SizeOfInitializedData,
// the data directories, the checksum when the program has one. Throws EPeFormat for a signed
// program (the signature would no longer match) and for one whose resource section cannot move.
std::vector<unsigned char> replaceResourceSection(
    std::span<const unsigned char> image, const std::function<std::vector<unsigned char>(std::uint32_t)>& makeSection);

// The optional header's CheckSum as the Windows loader computes it (for drivers and DLLs it checks).
std::uint32_t peChecksum(std::span<const unsigned char> image, std::size_t checksumOffset);

} // namespace tarnwick::pack
