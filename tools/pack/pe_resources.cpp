#include "pe_resources.h"

#include "pe_bytes.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace tarnwick::pack {

namespace {

constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kTableSize = 16, kEntrySize = 8, kDataEntrySize = 16;
// Far more than any program carries; a tree whose tables point at each other many times over
// would otherwise make the list grow without bound.
constexpr std::size_t kMaxResources = 100000;

std::string describe(const TResourceId& id) {
    if (!id.isNamed()) return std::to_string(id.number);
    std::string ascii;
    for (char16_t c : id.name) ascii += c < 0x80 ? static_cast<char>(c) : '?';
    return "\"" + ascii + "\"";
}

struct TDirectoryEntry {
    TResourceId id;
    std::uint32_t offset = 0;
    bool isTable = false;
};

std::vector<TDirectoryEntry> readTable(const TPeBytes& section, std::uint32_t at) {
    const std::size_t count = std::size_t(section.u16(at + 12)) + section.u16(at + 14);
    std::vector<TDirectoryEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = at + kTableSize + i * kEntrySize;
        const std::uint32_t id = section.u32(entry);
        const std::uint32_t target = section.u32(entry + 4);
        TDirectoryEntry e;
        if ((id & kHighBit) != 0) {
            const std::size_t nameAt = id & ~kHighBit;
            const std::size_t length = section.u16(nameAt);
            if (length == 0) throw EPeFormat("a resource has an empty name");
            for (std::size_t c = 0; c < length; ++c)
                e.id.name += static_cast<char16_t>(section.u16(nameAt + 2 + c * 2));
        } else if (id > 0xFFFF) {
            throw EPeFormat("a resource number is 0x" + hex(id) + ", more than 16 bits");
        } else {
            e.id.number = static_cast<std::uint16_t>(id);
        }
        e.isTable = (target & kHighBit) != 0;
        e.offset = target & ~kHighBit;
        entries.push_back(std::move(e));
    }
    return entries;
}

void alignTo(std::vector<unsigned char>& bytes, std::size_t alignment) {
    bytes.resize((bytes.size() + alignment - 1) / alignment * alignment, 0);
}

} // namespace

std::vector<TResource> readResources(std::span<const unsigned char> image) {
    const TPeLayout layout = readPeLayout(image);
    if (layout.directories.size() <= kResourceDirectory || layout.directories[kResourceDirectory].size == 0) return {};
    const TPeDataDirectory directory = layout.directories[kResourceDirectory];
    const std::size_t base = fileOffsetOfRva(layout, directory.rva, directory.size, "the resource directory");
    const TPeBytes section(image.subspan(base, directory.size), "the resource directory");
    const TPeBytes file(image, "the program");

    std::vector<TResource> resources;
    for (const TDirectoryEntry& type : readTable(section, 0)) {
        if (!type.isTable) throw EPeFormat("resource type " + describe(type.id) + " has data where its names belong");
        for (const TDirectoryEntry& name : readTable(section, type.offset)) {
            if (!name.isTable)
                throw EPeFormat("resource " + describe(type.id) + "/" + describe(name.id) +
                                " has data where its languages belong");
            for (const TDirectoryEntry& language : readTable(section, name.offset)) {
                const std::string where =
                    "resource " + describe(type.id) + "/" + describe(name.id) + "/" + describe(language.id);
                if (language.isTable || language.id.isNamed())
                    throw EPeFormat(where + " is not a language with data (the tree is deeper than three levels)");
                const std::uint32_t dataRva = section.u32(language.offset);
                const std::uint32_t size = section.u32(language.offset + 4);
                TResource r{type.id, name.id, language.id.number, section.u32(language.offset + 8), {}};
                if (size != 0) {
                    const std::span<const unsigned char> data =
                        file.bytes(fileOffsetOfRva(layout, dataRva, size, where.c_str()), size);
                    r.data.assign(data.begin(), data.end());
                }
                resources.push_back(std::move(r));
                if (resources.size() > kMaxResources)
                    throw EPeFormat("the resource directory lists more than " + std::to_string(kMaxResources) +
                                    " resources");
            }
        }
    }
    return resources;
}

std::vector<unsigned char> writeResourceSection(std::vector<TResource> resources, std::uint32_t rva) {
    std::stable_sort(resources.begin(), resources.end(), [](const TResource& a, const TResource& b) {
        return std::tie(a.type, a.name, a.language) < std::tie(b.type, b.name, b.language);
    });
    // The tree: types, each with its names, each with the indexes of its resources (languages).
    struct TName {
        TResourceId id;
        std::vector<std::size_t> languages;
    };
    struct TType {
        TResourceId id;
        std::vector<TName> names;
    };
    std::vector<TType> types;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const TResource& r = resources[i];
        if (types.empty() || types.back().id != r.type) types.push_back({r.type, {}});
        std::vector<TName>& names = types.back().names;
        if (names.empty() || names.back().id != r.name) names.push_back({r.name, {}});
        if (!names.back().languages.empty() && resources[names.back().languages.back()].language == r.language)
            throw EPeFormat("two resources " + describe(r.type) + "/" + describe(r.name) + " in language " +
                            std::to_string(r.language));
        names.back().languages.push_back(i);
    }

    // Places: the tables level by level, then the data entries, the names, the data.
    std::size_t at = kTableSize + types.size() * kEntrySize;
    std::vector<std::size_t> typeTables, nameTables;
    for (const TType& t : types) {
        typeTables.push_back(at);
        at += kTableSize + t.names.size() * kEntrySize;
    }
    for (const TType& t : types)
        for (const TName& n : t.names) {
            nameTables.push_back(at);
            at += kTableSize + n.languages.size() * kEntrySize;
        }
    const std::size_t dataEntries = at;
    std::vector<unsigned char> out(dataEntries + resources.size() * kDataEntrySize, 0);
    std::map<std::u16string, std::size_t> nameOffsets; // each string once
    const auto nameOffset = [&](const TResourceId& id) -> std::uint32_t {
        auto [it, added] = nameOffsets.try_emplace(id.name, out.size());
        if (added) {
            if (id.name.size() > 0xFFFF) throw EPeFormat("a resource name is longer than 65535 characters");
            out.resize(out.size() + 2 + id.name.size() * 2, 0);
            storeLE16(out.data() + it->second, static_cast<std::uint16_t>(id.name.size()));
            for (std::size_t c = 0; c < id.name.size(); ++c) storeLE16(out.data() + it->second + 2 + c * 2, id.name[c]);
        }
        return static_cast<std::uint32_t>(it->second) | kHighBit;
    };
    // A table's header and entries; named entries are counted apart from numbered ones.
    struct TPendingEntry {
        std::size_t at;
        const TResourceId* id;
        std::uint32_t target;
    };
    std::vector<TPendingEntry> entries;
    const auto table = [&](std::size_t tableAt, const std::vector<const TResourceId*>& ids,
                           const std::vector<std::uint32_t>& targets) {
        const auto named = std::count_if(ids.begin(), ids.end(), [](const TResourceId* id) { return id->isNamed(); });
        storeLE16(out.data() + tableAt + 12, static_cast<std::uint16_t>(named));
        storeLE16(out.data() + tableAt + 14, static_cast<std::uint16_t>(ids.size() - named));
        for (std::size_t i = 0; i < ids.size(); ++i)
            entries.push_back({tableAt + kTableSize + i * kEntrySize, ids[i], targets[i]});
    };
    {
        std::vector<const TResourceId*> ids;
        std::vector<std::uint32_t> targets;
        for (std::size_t t = 0; t < types.size(); ++t) {
            ids.push_back(&types[t].id);
            targets.push_back(static_cast<std::uint32_t>(typeTables[t]) | kHighBit);
        }
        table(0, ids, targets);
    }
    std::size_t nameIndex = 0;
    for (std::size_t t = 0; t < types.size(); ++t) {
        std::vector<const TResourceId*> ids;
        std::vector<std::uint32_t> targets;
        for (const TName& n : types[t].names) {
            ids.push_back(&n.id);
            targets.push_back(static_cast<std::uint32_t>(nameTables[nameIndex++]) | kHighBit);
        }
        table(typeTables[t], ids, targets);
    }
    std::vector<TResourceId> languageIds(resources.size());
    nameIndex = 0;
    for (const TType& t : types)
        for (const TName& n : t.names) {
            std::vector<const TResourceId*> ids;
            std::vector<std::uint32_t> targets;
            for (std::size_t i : n.languages) {
                languageIds[i] = TResourceId::of(resources[i].language);
                ids.push_back(&languageIds[i]);
                targets.push_back(static_cast<std::uint32_t>(dataEntries + i * kDataEntrySize));
            }
            table(nameTables[nameIndex++], ids, targets);
        }
    for (const TPendingEntry& e : entries) {
        const std::uint32_t id = e.id->isNamed() ? nameOffset(*e.id) : e.id->number; // may grow out
        storeLE32(out.data() + e.at, id);
        storeLE32(out.data() + e.at + 4, e.target);
    }
    for (std::size_t i = 0; i < resources.size(); ++i) {
        alignTo(out, 8);
        const std::size_t dataAt = out.size();
        out.insert(out.end(), resources[i].data.begin(), resources[i].data.end());
        const std::size_t entry = dataEntries + i * kDataEntrySize;
        storeLE32(out.data() + entry, rva + static_cast<std::uint32_t>(dataAt));
        storeLE32(out.data() + entry + 4, static_cast<std::uint32_t>(resources[i].data.size()));
        storeLE32(out.data() + entry + 8, resources[i].codePage);
    }
    alignTo(out, 8);
    return out;
}

} // namespace tarnwick::pack
