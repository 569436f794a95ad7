// The resource section of a Windows program read, rewritten and read back, on programs made byte by
// byte (pe_fixtures.h) in both shapes we ship, PE32 and PE32+: what follows the resources moves
// with everything that points at it, and nothing else changes. wrestool, a reader that is not ours,
// reads the packager's real output in tests/pack/pack_identity_test.sh.
#include "pe_fixtures.h"

#include "core/byte_order.h"
#include "pe_image.h"
#include "pe_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace tarnwick::pack;
using namespace packtest;
using tarnwick::loadLE32;
using tarnwick::storeLE32;
using TBytes = std::vector<unsigned char>;

TBytes bytesOf(const std::string& text) { return TBytes(text.begin(), text.end()); }

// Resources of every kind the reader must keep: named type and name, several languages of one
// name, an empty resource.
std::vector<TResource> sampleResources() {
    return {
        {TResourceId::of(kResourceManifest), TResourceId::of(1), kLanguageEnglishUs, 0, bytesOf("<assembly/>")},
        {TResourceId::of(10), TResourceId::of(101), 0, 0, TBytes(3000, 0xAB)},
        {TResourceId::of(10), TResourceId::of(101), 0x0407, 1252, bytesOf("deutsch")},
        {TResourceId{u"PICTURES", 0}, TResourceId{u"HEADER", 0}, kLanguageEnglishUs, 0, bytesOf("picture")},
        {TResourceId{u"PICTURES", 0}, TResourceId::of(7), kLanguageEnglishUs, 0, {}},
    };
}

bool sameResources(const std::vector<TResource>& a, const std::vector<TResource>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].name != b[i].name || a[i].language != b[i].language ||
            a[i].codePage != b[i].codePage || a[i].data != b[i].data)
            return false;
    return true;
}

std::vector<TResource> inTreeOrder(std::vector<TResource> resources) {
    std::stable_sort(resources.begin(), resources.end(), [](const TResource& a, const TResource& b) {
        return std::tie(a.type, a.name, a.language) < std::tie(b.type, b.name, b.language);
    });
    return resources;
}

// A program shaped like a MinGW one: code, data, resources, then base relocations and debug
// information (discardable), then a symbol table; with a checksum to keep right.
TFixtureProgram linkedProgram(bool pe32Plus) {
    TFixtureProgram p;
    p.pe32Plus = pe32Plus;
    p.sections = {{".text", TBytes(0x300, 0xC3), kCode},
                  {".data", bytesOf("data that stays"), kData},
                  {".rsrc", {}, kReadOnly},
                  {".reloc", TBytes(0x48, 0x5E), kDiscardable},
                  {"/4", TBytes(0x1234, 0xDE), kDiscardable}};
    p.sections[2].bytes = writeResourceSection(sampleResources(), fixtureRvas(p)[2]);
    // A debug directory entry in .data naming its data in "/4" twice, by RVA and by file offset.
    TBytes entry(28, 0);
    storeLE32(&entry[16], 0x40);
    storeLE32(&entry[20], fixtureRvas(p)[4] + 0x10);
    storeLE32(&entry[24], fixtureRawOffsets(p)[4] + 0x10);
    p.sections[1].bytes.insert(p.sections[1].bytes.begin(), entry.begin(), entry.end());
    p.directories = {{kResourceDirectory, 2}, {5, 3}, {kDebugDirectory, 1, 0, 28}};
    p.trailing = bytesOf("symbol table and string table");
    p.checksum = true;
    return p;
}

const TPeSection& sectionNamed(const TPeLayout& l, const std::string& name) {
    for (const TPeSection& s : l.sections)
        if (s.name == name) return s;
    throw std::runtime_error("no section " + name);
}

class PeResources : public ::testing::TestWithParam<bool> {};

TEST_P(PeResources, ReadsTheTreeItWrote) {
    const TBytes program = makeProgram(linkedProgram(GetParam()));
    EXPECT_TRUE(sameResources(readResources(program), inTreeOrder(sampleResources())));
}

// Growing the resources by several pages and shrinking them to one moves the sections after them
// in memory and in the file, with the directories and pointers that lead to them.
TEST_P(PeResources, RewritingMovesWhatFollowsAndKeepsEverythingElse) {
    const TBytes before = makeProgram(linkedProgram(GetParam()));
    const TPeLayout old = readPeLayout(before);
    const TPeSection oldResources = sectionNamed(old, ".rsrc");
    for (std::size_t added : {std::size_t(0), std::size_t(9000), std::size_t(70000)}) {
        SCOPED_TRACE("added " + std::to_string(added));
        const TResource version{TResourceId::of(kResourceVersion), TResourceId::of(1), kLanguageEnglishUs, 0,
                                TBytes(added, 0x42)};
        const TBytes after = editResources(before, [&](std::vector<TResource>& resources) {
            if (added == 0)
                resources.resize(1); // shrinks to one page
            else
                resources.push_back(version);
        });
        std::vector<TResource> expected = inTreeOrder(sampleResources());
        if (added == 0)
            expected.resize(1);
        else
            expected = inTreeOrder([&] {
                auto r = sampleResources();
                r.push_back(version);
                return r;
            }());
        EXPECT_TRUE(sameResources(readResources(after), expected));

        const TPeLayout l = readPeLayout(after);
        ASSERT_EQ(l.sections.size(), old.sections.size());
        // Everything before the resources byte for byte, but for the debug entry's two places.
        const std::size_t debugEntry = sectionNamed(l, ".data").rawOffset;
        TBytes unpatched = after;
        std::copy(before.begin() + debugEntry + 20, before.begin() + debugEntry + 28,
                  unpatched.begin() + debugEntry + 20);
        EXPECT_TRUE(std::equal(before.begin() + old.sizeOfHeaders, before.begin() + oldResources.rawOffset,
                               unpatched.begin() + old.sizeOfHeaders));
        const TPeSection& resources = sectionNamed(l, ".rsrc");
        EXPECT_EQ(resources.virtualAddress, oldResources.virtualAddress);
        EXPECT_EQ(l.directories[kResourceDirectory].rva, resources.virtualAddress);
        EXPECT_EQ(l.directories[kResourceDirectory].size, resources.virtualSize);
        EXPECT_EQ(resources.rawSize % kFixtureFileAlignment, 0u);
        // The moved sections: the same bytes, right after the one before, the relocations'
        // directory following them.
        for (const char* name : {".reloc", "/4"}) {
            const TPeSection& was = sectionNamed(old, name);
            const TPeSection& now = sectionNamed(l, name);
            EXPECT_TRUE(std::equal(before.begin() + was.rawOffset, before.begin() + was.rawOffset + was.rawSize,
                                   after.begin() + now.rawOffset))
                << name;
            EXPECT_EQ(now.virtualAddress % kFixtureSectionAlignment, 0u) << name;
        }
        EXPECT_EQ(sectionNamed(l, ".reloc").virtualAddress,
                  resources.virtualAddress + fixtureAlign(resources.virtualSize, kFixtureSectionAlignment));
        EXPECT_EQ(sectionNamed(l, ".reloc").rawOffset, resources.rawOffset + resources.rawSize);
        EXPECT_EQ(l.directories[5].rva, sectionNamed(l, ".reloc").virtualAddress);
        EXPECT_EQ(loadLE32(&after[debugEntry + 20]), sectionNamed(l, "/4").virtualAddress + 0x10);
        EXPECT_EQ(loadLE32(&after[debugEntry + 24]), sectionNamed(l, "/4").rawOffset + 0x10);
        const TPeSection& last = l.sections.back();
        EXPECT_EQ(l.sizeOfImage, last.virtualAddress + fixtureAlign(last.virtualSize, kFixtureSectionAlignment));
        // The symbol table: still last, and still where the COFF header says.
        const std::string trailing = "symbol table and string table";
        ASSERT_GE(after.size(), trailing.size());
        EXPECT_EQ(std::string(after.end() - static_cast<std::ptrdiff_t>(trailing.size()), after.end()), trailing);
        EXPECT_EQ(loadLE32(&after[l.coffOffset + 8]), after.size() - trailing.size());
        EXPECT_EQ(loadLE32(&after[l.optionalOffset + 64]), peChecksum(after, l.optionalOffset + 64));
        EXPECT_EQ(loadLE32(&after[l.optionalOffset + 8]) - loadLE32(&before[old.optionalOffset + 8]),
                  resources.rawSize - oldResources.rawSize); // SizeOfInitializedData
    }
}

TEST_P(PeResources, AProgramWithoutResourcesGetsANewLastSection) {
    const TBytes before = minimalProgram(GetParam());
    const std::vector<TResource> added = {
        {TResourceId::of(16), TResourceId::of(1), kLanguageEnglishUs, 0, bytesOf("version")}};
    const TBytes after = editResources(before, [&](std::vector<TResource>& resources) {
        EXPECT_TRUE(resources.empty());
        resources = added;
    });
    const TPeLayout l = readPeLayout(after);
    ASSERT_EQ(l.sections.size(), 2u);
    EXPECT_EQ(l.sections[1].name, ".rsrc");
    EXPECT_EQ(l.sections[1].virtualAddress, 0x2000u);
    EXPECT_EQ(l.sizeOfImage, 0x3000u);
    EXPECT_EQ(l.directories[kResourceDirectory].rva, 0x2000u);
    EXPECT_TRUE(sameResources(readResources(after), added));
    EXPECT_TRUE(std::equal(before.begin() + 0x400, before.end(), after.begin() + 0x400)); // the code section stays
}

TEST_P(PeResources, TheSameInputsGiveTheSameBytes) {
    const TBytes program = makeProgram(linkedProgram(GetParam()));
    const auto edit = [](std::vector<TResource>& resources) {
        std::reverse(resources.begin(), resources.end()); // order of the list does not matter
        resources.push_back({TResourceId::of(3), TResourceId::of(1), kLanguageEnglishUs, 0, TBytes(100, 1)});
    };
    const TBytes once = editResources(program, edit);
    EXPECT_EQ(
        editResources(
            program,
            [](std::vector<TResource>& resources) {
                resources.push_back({TResourceId::of(3), TResourceId::of(1), kLanguageEnglishUs, 0, TBytes(100, 1)});
            }),
        once);
    // Rewriting a rewritten program with no change gives it back unchanged.
    EXPECT_EQ(editResources(once, [](std::vector<TResource>&) {}), once);
}

INSTANTIATE_TEST_SUITE_P(BothShapes, PeResources, ::testing::Values(false, true),
                         [](const auto& row) { return row.param ? std::string("PE32plus") : std::string("PE32"); });

// Programs the packager must refuse rather than damage: one fault each, and the words that say it.
TEST(PeResources, RefusesProgramsItCannotReadOrChange) {
    struct TCase {
        const char* fault;
        std::function<TBytes()> make;
        std::string message;
    };
    const auto linked = [](const std::function<void(TFixtureProgram&)>& change) {
        TFixtureProgram p = linkedProgram(true);
        change(p);
        return makeProgram(p);
    };
    const auto patched = [](const std::function<void(TBytes&, const TPeLayout&)>& change) {
        TBytes b = makeProgram(linkedProgram(false));
        const TPeLayout l = readPeLayout(b);
        change(b, l);
        return b;
    };
    const TCase cases[] = {
        {"not a program", [] { return bytesOf(std::string(200, 'x')); }, "does not start with a DOS header"},
        {"a header that points past the end",
         [&] { return patched([](TBytes& b, const TPeLayout&) { storeLE32(&b[60], 0x7FFFFFF0); }); }, "ends at byte"},
        {"a 16-bit program", [&] { return patched([](TBytes& b, const TPeLayout& l) { b[l.optionalOffset] = 0x07; }); },
         "neither PE32 nor PE32+"},
        {"a section beyond the end of the file",
         [&] { return patched([](TBytes& b, const TPeLayout&) { b.resize(b.size() - 0x1000); }); },
         "beyond the end of the file"},
        {"signed already",
         [&] { return linked([](TFixtureProgram& p) {
                   p.directories.push_back({kSecurityDirectory, 1});
               }); },
         "signed already"},
        {"resources followed by a section the program uses",
         [&] {
             return linked([](TFixtureProgram& p) {
                 p.sections.push_back({".tls", TBytes(16, 0), kData});
                 p.sections[2].bytes = writeResourceSection(sampleResources(), fixtureRvas(p)[2]);
             });
         },
         "followed by .tls"},
        {"resources inside another section",
         [&] {
             return linked([](TFixtureProgram& p) {
                 TBytes data(16, 0x44);
                 const TBytes tree = writeResourceSection(sampleResources(), fixtureRvas(p)[1] + 16);
                 data.insert(data.end(), tree.begin(), tree.end());
                 p.sections[1].bytes = data;
                 p.directories[0] = {kResourceDirectory, 1, 16, static_cast<std::uint32_t>(tree.size())};
             });
         },
         "do not start a section of their own"},
        {"no resources and no room in the headers for their section",
         [] {
             TFixtureProgram p; // 15 section headers fill the 0x400 bytes of headers but for 32
             for (int i = 0; i < 15; ++i) p.sections.push_back({".text", TBytes(16, 0xC3), kCode});
             return makeProgram(p);
         },
         "no room for one more section"},
        {"a tree that points back at its root",
         [&] {
             return patched([](TBytes& b, const TPeLayout& l) {
                 const std::size_t root = sectionNamed(l, ".rsrc").rawOffset;
                 storeLE32(&b[root + 16 + 4], 0x80000000u); // the first type's names are the root again
             });
         },
         "deeper than three levels"},
        {"resource data outside every section",
         [&] {
             return patched([](TBytes& b, const TPeLayout& l) {
                 const std::size_t root = sectionNamed(l, ".rsrc").rawOffset;
                 // The first data entry follows the tables; find it through the tree.
                 const std::uint32_t names = loadLE32(&b[root + 16 + 4]) & 0x7FFFFFFF;
                 const std::uint32_t languages = loadLE32(&b[root + names + 16 + 4]) & 0x7FFFFFFF;
                 const std::uint32_t data = loadLE32(&b[root + languages + 16 + 4]);
                 storeLE32(&b[root + data], 0x7FFF0000);
             });
         },
         "lies in no section"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const TBytes program = c.make();
        try {
            editResources(program, [](std::vector<TResource>&) {});
            ADD_FAILURE() << "accepted";
        } catch (const EPeFormat& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

} // namespace
