#include "pe_image.h"

#include "pe_bytes.h"

#include <algorithm>

namespace tarnwick::pack {

namespace {

// Offsets inside the headers, as Microsoft's PE/COFF documentation gives them.
constexpr std::size_t kCoffNumberOfSections = 2, kCoffPointerToSymbolTable = 8, kCoffSizeOfOptionalHeader = 16;
constexpr std::size_t kCoffSize = 20;
constexpr std::size_t kOptSizeOfInitializedData = 8, kOptSectionAlignment = 32, kOptFileAlignment = 36,
                      kOptSizeOfImage = 56, kOptSizeOfHeaders = 60, kOptCheckSum = 64;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kDebugEntrySize = 28;
constexpr std::uint32_t kSectionDiscardable = 0x02000000;
constexpr std::uint32_t kSectionInitializedData = 0x00000040, kSectionRead = 0x40000000;

std::uint32_t alignUp(std::uint64_t value, std::uint32_t alignment) {
    const std::uint64_t aligned = (value + alignment - 1) / alignment * alignment;
    if (aligned > 0xFFFFFFFFu) throw EPeFormat("the program would grow beyond 4 GiB");
    return static_cast<std::uint32_t>(aligned);
}

// How far a section reaches in memory: its virtual size, or its raw size when a linker left that 0.
std::uint32_t memoryExtent(const TPeSection& s, std::uint32_t sectionAlignment) {
    return alignUp(s.virtualSize != 0 ? s.virtualSize : s.rawSize, sectionAlignment);
}

bool holdsRva(const TPeSection& s, std::uint32_t rva, std::uint32_t sectionAlignment) {
    return rva >= s.virtualAddress && rva - s.virtualAddress < memoryExtent(s, sectionAlignment);
}

} // namespace

std::string hex(std::uint64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return out;
}

TPeLayout readPeLayout(std::span<const unsigned char> image) {
    TPeBytes b(image, "the program");
    TPeLayout l;
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z')
        throw EPeFormat("it does not start with a DOS header (\"MZ\")");
    const std::size_t pe = b.u32(60);
    if (b.u32(pe) != 0x00004550) throw EPeFormat("no \"PE\" signature at the offset its DOS header gives");
    l.coffOffset = pe + 4;
    const unsigned sectionCount = b.u16(l.coffOffset + kCoffNumberOfSections);
    const unsigned optionalSize = b.u16(l.coffOffset + kCoffSizeOfOptionalHeader);
    l.optionalOffset = l.coffOffset + kCoffSize;
    const unsigned magic = b.u16(l.optionalOffset);
    if (magic != 0x10B && magic != 0x20B)
        throw EPeFormat("its optional header is neither PE32 nor PE32+ (magic 0x" + hex(magic) + ")");
    l.pe32Plus = magic == 0x20B;
    l.sectionAlignment = b.u32(l.optionalOffset + kOptSectionAlignment);
    l.fileAlignment = b.u32(l.optionalOffset + kOptFileAlignment);
    l.sizeOfImage = b.u32(l.optionalOffset + kOptSizeOfImage);
    l.sizeOfHeaders = b.u32(l.optionalOffset + kOptSizeOfHeaders);
    const auto isPowerOfTwo = [](std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
    if (!isPowerOfTwo(l.fileAlignment) || !isPowerOfTwo(l.sectionAlignment) || l.fileAlignment > l.sectionAlignment)
        throw EPeFormat("its alignments are not powers of two (file " + std::to_string(l.fileAlignment) +
                        ", sections " + std::to_string(l.sectionAlignment) + ")");
    const std::size_t countOffset = l.pe32Plus ? 108 : 92;
    const std::uint32_t directoryCount = b.u32(l.optionalOffset + countOffset);
    if (directoryCount > 16 || countOffset + 4 + directoryCount * 8 > optionalSize)
        throw EPeFormat("its optional header is " + std::to_string(optionalSize) + " bytes, too short for " +
                        std::to_string(directoryCount) + " data directories");
    for (std::uint32_t i = 0; i < directoryCount; ++i) {
        const std::size_t at = l.optionalOffset + countOffset + 4 + i * 8;
        l.directories.push_back({b.u32(at), b.u32(at + 4)});
    }
    l.sectionTableOffset = l.optionalOffset + optionalSize;
    if (l.sizeOfHeaders > image.size() || l.sectionTableOffset + sectionCount * kSectionHeaderSize > l.sizeOfHeaders)
        throw EPeFormat("its headers (" + std::to_string(l.sizeOfHeaders) +
                        " bytes) do not hold its section table, or reach beyond the file");
    for (unsigned i = 0; i < sectionCount; ++i) {
        const std::size_t at = l.sectionTableOffset + i * kSectionHeaderSize;
        TPeSection s;
        const std::span<const unsigned char> name = b.bytes(at, 8);
        s.name.assign(name.begin(), std::find(name.begin(), name.end(), 0));
        s.virtualSize = b.u32(at + 8);
        s.virtualAddress = b.u32(at + 12);
        s.rawSize = b.u32(at + 16);
        s.rawOffset = b.u32(at + 20);
        s.characteristics = b.u32(at + 36);
        if (s.rawSize != 0 && (s.rawOffset > image.size() || s.rawSize > image.size() - s.rawOffset))
            throw EPeFormat("its section " + s.name + " reaches beyond the end of the file");
        if (s.rawSize != 0 && s.rawOffset < l.sizeOfHeaders)
            throw EPeFormat("its section " + s.name + " lies inside its headers");
        l.sections.push_back(s);
    }
    return l;
}

std::size_t fileOffsetOfRva(const TPeLayout& layout, std::uint32_t rva, std::uint32_t size, const char* what) {
    for (const TPeSection& s : layout.sections) {
        if (!holdsRva(s, rva, layout.sectionAlignment)) continue;
        const std::uint64_t inSection = rva - s.virtualAddress;
        if (inSection + size > s.rawSize)
            throw EPeFormat(std::string(what) + " at RVA 0x" + hex(rva) + " (" + std::to_string(size) +
                            " bytes) is not all in the file's section " + s.name);
        return s.rawOffset + static_cast<std::size_t>(inSection);
    }
    throw EPeFormat(std::string(what) + " at RVA 0x" + hex(rva) + " lies in no section");
}

std::uint32_t peChecksum(std::span<const unsigned char> image, std::size_t checksumOffset) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < image.size(); i += 2) {
        if (i == checksumOffset || i == checksumOffset + 2) continue;
        const std::uint32_t word = image[i] | (i + 1 < image.size() ? image[i + 1] << 8 : 0);
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + image.size());
}

std::vector<unsigned char> replaceResourceSection(
    std::span<const unsigned char> image, const std::function<std::vector<unsigned char>(std::uint32_t)>& makeSection) {
    const TPeLayout l = readPeLayout(image);
    const auto directory = [&](unsigned i) { return i < l.directories.size() ? l.directories[i] : TPeDataDirectory{}; };
    if (directory(kSecurityDirectory).size != 0)
        throw EPeFormat(
            "it is signed already, and a changed program would no longer match its signature; give the unsigned build");
    if (l.directories.size() <= kResourceDirectory)
        throw EPeFormat("its optional header has no resource directory entry");
    for (std::size_t i = 1; i < l.sections.size(); ++i)
        if (l.sections[i].virtualAddress < l.sections[i - 1].virtualAddress)
            throw EPeFormat("its sections are not in address order");

    // The section to replace, or the place of a new one after the last.
    std::size_t index = l.sections.size();
    const TPeDataDirectory resources = directory(kResourceDirectory);
    if (resources.size != 0) {
        index = std::find_if(l.sections.begin(), l.sections.end(),
                             [&](const TPeSection& s) { return holdsRva(s, resources.rva, l.sectionAlignment); }) -
                l.sections.begin();
        if (index == l.sections.size() || l.sections[index].virtualAddress != resources.rva)
            throw EPeFormat("its resources do not start a section of their own");
        for (std::size_t i = index + 1; i < l.sections.size(); ++i)
            if ((l.sections[i].characteristics & kSectionDiscardable) == 0)
                throw EPeFormat("its resource section " + l.sections[index].name + " is followed by " +
                                l.sections[i].name + ", which the program may use at run time and so cannot move");
    } else if (l.sectionTableOffset + (l.sections.size() + 1) * kSectionHeaderSize > l.sizeOfHeaders) {
        throw EPeFormat("its headers have no room for one more section");
    }

    // Where the sections' bytes end in the file; what follows (a symbol table) moves along.
    std::size_t rawEnd = l.sizeOfHeaders;
    for (const TPeSection& s : l.sections)
        if (s.rawSize != 0) rawEnd = std::max<std::size_t>(rawEnd, s.rawOffset + s.rawSize);
    for (std::size_t i = index + 1; i < l.sections.size(); ++i)
        if (l.sections[i].rawSize != 0 && l.sections[i].rawOffset < l.sections[index].rawOffset)
            throw EPeFormat("its sections are not in file order");
    for (std::size_t i = 0; i < index; ++i)
        if (index < l.sections.size() && l.sections[i].rawSize != 0 &&
            l.sections[i].rawOffset + l.sections[i].rawSize > l.sections[index].rawOffset)
            throw EPeFormat("its section " + l.sections[i].name + " overlaps or follows the resources in the file");

    std::uint32_t rva = 0, rawOffset = 0;
    if (index < l.sections.size()) {
        rva = l.sections[index].virtualAddress;
        rawOffset = l.sections[index].rawOffset;
    } else {
        rva = l.sections.empty() ? alignUp(l.sizeOfHeaders, l.sectionAlignment)
                                 : alignUp(std::uint64_t(l.sections.back().virtualAddress) +
                                               memoryExtent(l.sections.back(), l.sectionAlignment),
                                           l.sectionAlignment);
        rawOffset = alignUp(rawEnd, l.fileAlignment);
    }
    const std::vector<unsigned char> section = makeSection(rva);
    if (section.empty()) throw EPeFormat("the new resource section is empty");
    const std::uint32_t newRawSize = alignUp(section.size(), l.fileAlignment);

    // Every section from the resources on, at its new place.
    std::vector<TPeSection> sections = l.sections;
    TPeSection added{".rsrc", 0, rva, 0, rawOffset, kSectionInitializedData | kSectionRead};
    if (index == sections.size()) sections.push_back(added);
    const std::uint32_t oldRawSize = index < l.sections.size() ? l.sections[index].rawSize : 0;
    sections[index].virtualSize = static_cast<std::uint32_t>(section.size());
    sections[index].rawSize = newRawSize;
    std::vector<std::int64_t> moved(sections.size(), 0); // how far each section moved in memory
    std::uint32_t nextRva =
        alignUp(std::uint64_t(rva) + memoryExtent(sections[index], l.sectionAlignment), l.sectionAlignment);
    std::uint32_t nextRaw = alignUp(std::uint64_t(rawOffset) + newRawSize, l.fileAlignment);
    for (std::size_t i = index + 1; i < sections.size(); ++i) {
        moved[i] = static_cast<std::int64_t>(nextRva) - sections[i].virtualAddress;
        sections[i].virtualAddress = nextRva;
        nextRva = alignUp(std::uint64_t(nextRva) + memoryExtent(sections[i], l.sectionAlignment), l.sectionAlignment);
        if (sections[i].rawSize != 0) {
            sections[i].rawOffset = nextRaw;
            nextRaw = alignUp(std::uint64_t(nextRaw) + sections[i].rawSize, l.fileAlignment);
        }
    }

    // The new file: headers and the sections before the resources as they were, then the rest.
    std::vector<unsigned char> out(image.begin(), image.begin() + std::min<std::size_t>(rawOffset, rawEnd));
    out.resize(rawOffset, 0);
    out.insert(out.end(), section.begin(), section.end());
    out.resize(std::size_t(rawOffset) + newRawSize, 0);
    for (std::size_t i = index + 1; i < sections.size(); ++i) {
        if (sections[i].rawSize == 0) continue;
        out.resize(sections[i].rawOffset, 0);
        const TPeSection& old = l.sections[i];
        out.insert(out.end(), image.begin() + old.rawOffset, image.begin() + old.rawOffset + old.rawSize);
    }
    const std::size_t newRawEnd = std::max<std::size_t>(out.size(), std::size_t(rawOffset) + newRawSize);
    out.resize(newRawEnd, 0);
    const std::int64_t trailingShift = static_cast<std::int64_t>(newRawEnd) - static_cast<std::int64_t>(rawEnd);
    if (rawEnd < image.size()) out.insert(out.end(), image.begin() + rawEnd, image.end());

    // The headers.
    TPeBytes b(out, "the program");
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::size_t at = l.sectionTableOffset + i * kSectionHeaderSize;
        const TPeSection& s = sections[i];
        if (i == l.sections.size()) {
            std::fill(out.begin() + at, out.begin() + at + kSectionHeaderSize, 0);
            std::copy(s.name.begin(), s.name.end(), out.begin() + at);
            b.put32(at + 36, s.characteristics);
        }
        b.put32(at + 8, s.virtualSize);
        b.put32(at + 12, s.virtualAddress);
        b.put32(at + 16, s.rawSize);
        b.put32(at + 20, s.rawOffset);
    }
    b.put16(l.coffOffset + kCoffNumberOfSections, static_cast<std::uint16_t>(sections.size()));
    const std::uint32_t symbols = b.u32(l.coffOffset + kCoffPointerToSymbolTable);
    if (symbols != 0 && symbols >= rawEnd)
        b.put32(l.coffOffset + kCoffPointerToSymbolTable, static_cast<std::uint32_t>(symbols + trailingShift));
    b.put32(l.optionalOffset + kOptSizeOfImage, nextRva);
    const std::uint32_t initialized = b.u32(l.optionalOffset + kOptSizeOfInitializedData);
    b.put32(l.optionalOffset + kOptSizeOfInitializedData, initialized - oldRawSize + newRawSize);

    const std::size_t directoryTable = l.optionalOffset + (l.pe32Plus ? 112 : 96);
    for (std::size_t d = 0; d < l.directories.size(); ++d) {
        const TPeDataDirectory dir = l.directories[d];
        if (d == kResourceDirectory) {
            b.put32(directoryTable + d * 8, rva);
            b.put32(directoryTable + d * 8 + 4, static_cast<std::uint32_t>(section.size()));
            continue;
        }
        if (dir.size == 0 && dir.rva == 0) continue;
        for (std::size_t i = index + 1; i < l.sections.size(); ++i)
            if (holdsRva(l.sections[i], dir.rva, l.sectionAlignment))
                b.put32(directoryTable + d * 8, static_cast<std::uint32_t>(dir.rva + moved[i]));
    }
    // Debug directory entries name their data twice, by RVA and by file offset.
    if (const TPeDataDirectory debug = directory(kDebugDirectory); debug.size != 0) {
        const TPeLayout now = readPeLayout(out);
        const std::size_t at =
            fileOffsetOfRva(now, now.directories[kDebugDirectory].rva, debug.size, "the debug directory");
        for (std::size_t e = at; e + kDebugEntrySize <= at + debug.size; e += kDebugEntrySize) {
            const std::uint32_t dataRva = b.u32(e + 20);
            const std::uint32_t dataOffset = b.u32(e + 24);
            for (std::size_t i = index + 1; i < l.sections.size(); ++i) {
                if (dataRva != 0 && holdsRva(l.sections[i], dataRva, l.sectionAlignment))
                    b.put32(e + 20, static_cast<std::uint32_t>(dataRva + moved[i]));
                const TPeSection& old = l.sections[i];
                if (old.rawSize != 0 && dataOffset >= old.rawOffset && dataOffset - old.rawOffset < old.rawSize)
                    b.put32(e + 24, dataOffset - old.rawOffset + sections[i].rawOffset);
            }
        }
    }
    if (b.u32(l.optionalOffset + kOptCheckSum) != 0)
        b.put32(l.optionalOffset + kOptCheckSum, peChecksum(out, l.optionalOffset + kOptCheckSum));
    readPeLayout(out); // what was written must read back
    return out;
}

} // namespace tarnwick::pack
