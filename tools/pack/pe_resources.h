// A program's resources as a flat list, and the resource section's bytes for such a list.
//
// The section is a tree three levels deep: type -> name -> language -> data entry (RVA, size,
// code page). Each level is a directory table (16 bytes: counts of named and numbered entries) and
// its entries (8 bytes: a number, or the offset of a length-prefixed UTF-16 name with the top bit
// set; the offset of the next table with the top bit set, or of a data entry). Named entries come
// first, then numbered ones, each group in ascending order, since the loader searches them by
// halves. Offsets are from the start of the section; data entries hold RVAs.
#pragma once

#include "pe_image.h"

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarnwick::pack {

// A resource type or name: a number, or a string when name is not empty.
struct TResourceId {
    std::u16string name;
    std::uint16_t number = 0;

    static TResourceId of(std::uint16_t number) { return {{}, number}; }
    bool isNamed() const { return !name.empty(); }
    // Named before numbered, then by code units or number: the order of a directory's entries.
    friend std::strong_ordering operator<=>(const TResourceId& a, const TResourceId& b) {
        if (a.isNamed() != b.isNamed()) return a.isNamed() ? std::strong_ordering::less : std::strong_ordering::greater;
        return a.isNamed() ? a.name <=> b.name : a.number <=> b.number;
    }
    friend bool operator==(const TResourceId&, const TResourceId&) = default;
};

inline constexpr std::uint16_t kResourceIcon = 3, kResourceGroupIcon = 14, kResourceVersion = 16,
                               kResourceManifest = 24;
inline constexpr std::uint16_t kLanguageEnglishUs = 0x0409;

struct TResource {
    TResourceId type, name;
    std::uint16_t language = 0;
    std::uint32_t codePage = 0;
    std::vector<unsigned char> data;
};

// The resources of a program, in tree order; none when it has no resource directory. Throws
// EPeFormat for a tree that is damaged, loops or is deeper than three levels.
std::vector<TResource> readResources(std::span<const unsigned char> image);

// The bytes of a resource section at rva holding resources (sorted here into tree order; two with
// the same type, name and language are a fault of the caller).
std::vector<unsigned char> writeResourceSection(std::vector<TResource> resources, std::uint32_t rva);

// Changes the program's resources: readResources, edit, writeResourceSection, replaceResourceSection.
template <class Edit>
std::vector<unsigned char> editResources(std::span<const unsigned char> image, Edit&& edit) {
    std::vector<TResource> resources = readResources(image);
    edit(resources);
    return replaceResourceSection(image, [&](std::uint32_t rva) { return writeResourceSection(resources, rva); });
}

} // namespace tarnwick::pack
