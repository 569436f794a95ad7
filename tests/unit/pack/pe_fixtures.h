// Small Windows programs made byte by byte for the packager's tests: the headers a MinGW program
// has (DOS header, "PE\0\0", COFF header, PE32 or PE32+ optional header with 16 data directories,
// section table), sections at 0x1000 steps in memory and 0x200 in the file, and whatever should
// follow the sections (a symbol table). Nothing in them runs; every byte is where the loader and
// the packager look for it.
#pragma once

#include "core/byte_order.h"

#include <cstdint>
#include <string>
#include <vector>

namespace packtest {

inline constexpr std::uint32_t kCode = 0x60000020, kData = 0xC0000040, kReadOnly = 0x40000040,
                               kDiscardable = 0x42000040;
inline constexpr std::uint32_t kFixtureFileAlignment = 0x200, kFixtureSectionAlignment = 0x1000;

struct TFixtureSection {
    std::string name;
    std::vector<unsigned char> bytes;
    std::uint32_t characteristics = kData;
    std::uint32_t virtualSize = 0; // 0: the bytes' size
};

struct TFixtureProgram {
    bool pe32Plus = true;
    std::vector<TFixtureSection> sections;
    struct TDirectory {
        unsigned index;
        int section;              // the directory starts this section...
        std::uint32_t offset = 0; // ...plus this
        std::uint32_t size = 0;   // 0: the section's bytes
    };
    std::vector<TDirectory> directories;
    std::vector<unsigned char> trailing; // after the last section; the COFF symbol pointer names it
    bool checksum = false;               // a non-zero CheckSum to be kept right
};

inline std::uint32_t fixtureAlign(std::size_t value, std::uint32_t alignment) {
    return static_cast<std::uint32_t>((value + alignment - 1) / alignment * alignment);
}

// The RVA of each section of p.
inline std::vector<std::uint32_t> fixtureRvas(const TFixtureProgram& p) {
    std::vector<std::uint32_t> rvas;
    std::uint32_t rva = kFixtureSectionAlignment;
    for (const TFixtureSection& s : p.sections) {
        rvas.push_back(rva);
        rva += fixtureAlign(s.virtualSize != 0 ? s.virtualSize : s.bytes.size(), kFixtureSectionAlignment);
    }
    return rvas;
}

// The file offset of each section of p (0 for one without bytes).
inline std::vector<std::uint32_t> fixtureRawOffsets(const TFixtureProgram& p) {
    std::vector<std::uint32_t> offsets;
    std::uint32_t offset = 0x400;
    for (const TFixtureSection& s : p.sections) {
        const std::uint32_t raw = fixtureAlign(s.bytes.size(), kFixtureFileAlignment);
        offsets.push_back(raw != 0 ? offset : 0);
        offset += raw;
    }
    return offsets;
}

inline std::vector<unsigned char> makeProgram(const TFixtureProgram& p) {
    using tarnwick::storeLE16;
    using tarnwick::storeLE32;
    constexpr std::size_t headers = 0x400, pe = 0x80, coff = pe + 4, optional = coff + 20;
    const std::size_t optionalSize = p.pe32Plus ? 240 : 224;
    std::vector<unsigned char> b(headers, 0);
    b[0] = 'M';
    b[1] = 'Z';
    storeLE32(&b[60], pe);
    storeLE32(&b[pe], 0x00004550);
    storeLE16(&b[coff], p.pe32Plus ? 0x8664 : 0x014C);
    storeLE16(&b[coff + 2], static_cast<std::uint16_t>(p.sections.size()));
    storeLE16(&b[coff + 16], static_cast<std::uint16_t>(optionalSize));
    storeLE16(&b[coff + 18], 0x0022); // executable, large-address aware
    storeLE16(&b[optional], p.pe32Plus ? 0x20B : 0x10B);
    storeLE32(&b[optional + 32], kFixtureSectionAlignment);
    storeLE32(&b[optional + 36], kFixtureFileAlignment);
    storeLE32(&b[optional + 60], headers);
    storeLE16(&b[optional + 68], 2); // Windows GUI
    storeLE32(&b[optional + (p.pe32Plus ? 108 : 92)], 16);
    const std::size_t directories = optional + (p.pe32Plus ? 112 : 96);
    const std::size_t table = optional + optionalSize;
    const std::vector<std::uint32_t> rvas = fixtureRvas(p);
    std::uint32_t initialized = 0, imageEnd = kFixtureSectionAlignment;
    for (std::size_t i = 0; i < p.sections.size(); ++i) {
        const TFixtureSection& s = p.sections[i];
        const std::size_t at = table + i * 40;
        const std::uint32_t raw = fixtureAlign(s.bytes.size(), kFixtureFileAlignment);
        const std::uint32_t virtualSize =
            s.virtualSize != 0 ? s.virtualSize : static_cast<std::uint32_t>(s.bytes.size());
        std::copy(s.name.begin(), s.name.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        storeLE32(&b[at + 8], virtualSize);
        storeLE32(&b[at + 12], rvas[i]);
        storeLE32(&b[at + 16], raw);
        storeLE32(&b[at + 20], raw != 0 ? static_cast<std::uint32_t>(b.size()) : 0);
        storeLE32(&b[at + 36], s.characteristics);
        b.insert(b.end(), s.bytes.begin(), s.bytes.end());
        b.resize(fixtureAlign(b.size(), kFixtureFileAlignment), 0);
        if ((s.characteristics & 0x40) != 0) initialized += raw;
        imageEnd = rvas[i] + fixtureAlign(virtualSize, kFixtureSectionAlignment);
    }
    storeLE32(&b[optional + 8], initialized);
    storeLE32(&b[optional + 56], imageEnd);
    for (const TFixtureProgram::TDirectory& d : p.directories) {
        const std::size_t size = d.size != 0 ? d.size : p.sections[d.section].bytes.size();
        storeLE32(&b[directories + d.index * 8], rvas[d.section] + d.offset);
        storeLE32(&b[directories + d.index * 8 + 4], static_cast<std::uint32_t>(size));
    }
    if (!p.trailing.empty()) {
        storeLE32(&b[coff + 8], static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), p.trailing.begin(), p.trailing.end());
    }
    if (p.checksum) storeLE32(&b[optional + 64], 1); // the packager recomputes a checksum that is there
    return b;
}

// The smallest program the packager takes as a stub: one code section, no resources.
inline std::vector<unsigned char> minimalProgram(bool pe32Plus) {
    TFixtureProgram p;
    p.pe32Plus = pe32Plus;
    p.sections.push_back({".text", std::vector<unsigned char>(16, 0xC3), kCode});
    return makeProgram(p);
}

// Icon images and .ico files for the icon checks: a bitmap image is a BITMAPINFOHEADER (with the
// height of its colour and mask halves together) and its pixels; a PNG image is the signature and
// an IHDR chunk, all the packager looks at.
struct TFixtureImage {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> bytes;
};

inline TFixtureImage bitmapImage(unsigned width, unsigned height) {
    std::vector<unsigned char> b(40 + width * height * 4 + height * ((width + 31) / 32 * 4), 0x11);
    std::fill(b.begin(), b.begin() + 40, 0);
    tarnwick::storeLE32(&b[0], 40);
    tarnwick::storeLE32(&b[4], width);
    tarnwick::storeLE32(&b[8], height * 2);
    tarnwick::storeLE16(&b[12], 1);
    tarnwick::storeLE16(&b[14], 32);
    return {width, height, b};
}

inline TFixtureImage pngImage(unsigned width, unsigned height) {
    std::vector<unsigned char> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (unsigned v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(v >> shift));
    b.insert(b.end(), {8, 6, 0, 0, 0, 0x12, 0x34, 0x56, 0x78});
    return {width, height, b};
}

inline std::vector<unsigned char> makeIco(const std::vector<TFixtureImage>& images) {
    std::vector<unsigned char> b(6 + images.size() * 16, 0);
    tarnwick::storeLE16(&b[2], 1);
    tarnwick::storeLE16(&b[4], static_cast<std::uint16_t>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        unsigned char* e = &b[6 + i * 16];
        e[0] = static_cast<unsigned char>(images[i].width & 0xFF); // 256 is written 0
        e[1] = static_cast<unsigned char>(images[i].height & 0xFF);
        tarnwick::storeLE16(e + 4, 1);
        tarnwick::storeLE16(e + 6, 32);
        tarnwick::storeLE32(e + 8, static_cast<std::uint32_t>(images[i].bytes.size()));
        tarnwick::storeLE32(e + 12, static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), images[i].bytes.begin(), images[i].bytes.end());
    }
    return b;
}

} // namespace packtest
