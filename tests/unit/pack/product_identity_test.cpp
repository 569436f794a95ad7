// What setup.exe is told about the product: the version resource's numbers and texts, read back
// block by block as GetFileVersionInfo walks them, and the publisher's icon with its faults.
#include "pe_fixtures.h"

#include "core/byte_order.h"
#include "core/utf8.h"
#include "product_icon.h"
#include "product_identity.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace tarnwick::pack;
using namespace packtest;
using tarnwick::loadLE16;
using tarnwick::loadLE32;
using TBytes = std::vector<unsigned char>;

// fileVersionOf keeps only the leading dot-separated numbers and drops any text after them, as "
// beta", "-rc1" or a bare trailing dot do here. Missing parts become 0, so "3.0-rc1" gives
// {3,0,0,0}. Every refused version leaves all four numbers at 0 and sets a fault.
TEST(ProductIdentity, FileVersionNumbersComeFromTheLeadingNumbers) {
    struct TCase {
        const char* version;
        std::array<std::uint16_t, 4> numbers;
        // Compared as a substring of the returned fault, so a row names only the telling words of
        // the message.
        const char* fault; // a part of it; "" for none
    };
    const TCase cases[] = {
        {"1.0.0", {1, 0, 0, 0}, ""},
        {"10.0.19041.1", {10, 0, 19041, 1}, ""},
        {"2.1.3 beta", {2, 1, 3, 0}, ""},
        {"3.0-rc1", {3, 0, 0, 0}, ""},
        {"4.", {4, 0, 0, 0}, ""},
        {"65535.1", {65535, 1, 0, 0}, ""},
        {"65536", {0, 0, 0, 0}, "above 65535"},
        {"1.2.3.4.5", {0, 0, 0, 0}, "more than four"},
        {"beta 2", {0, 0, 0, 0}, "does not start with a number"},
        {"v1.2", {0, 0, 0, 0}, "does not start with a number"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.version);
        const TFileVersion v = fileVersionOf(c.version);
        EXPECT_EQ(v.numbers, c.numbers);
        // An empty row fault means the version must convert with no fault text at all.
        if (*c.fault == '\0')
            EXPECT_EQ(v.fault, "");
        else
            EXPECT_NE(v.fault.find(c.fault), std::string::npos) << v.fault;
    }
}

// A version block as Windows reads it: length, value length, type, key, then value and children,
// each at a 4-byte boundary.
struct TBlock {
    // UTF-16 key, read up to its terminating 0.
    std::u16string key;
    // True when the block's type word is 1: the value length then counts 16-bit units, not bytes.
    bool text = false;
    // Raw value bytes, still little-endian, with no padding.
    TBytes value;
    std::vector<TBlock> children;
};

// Parses one block at offset at, bounded by its parent's end, and recurses into children. For the
// root, "VS_VERSION_INFO" (15 units) starts at 6, its 0 sits at 36, so the value starts at
// (36+2+3)&~3 = 40; 52 value bytes end at 92, already aligned, where the children begin.
TBlock readBlock(const TBytes& b, std::size_t at, std::size_t end) {
    const std::size_t length = loadLE16(&b[at]);
    const std::size_t valueLength = loadLE16(&b[at + 2]);
    // A check, not an assertion, so a block overrunning its parent is reported and parsing goes
    // on.
    EXPECT_LE(at + length, end);
    TBlock block;
    block.text = loadLE16(&b[at + 4]) == 1;
    std::size_t p = at + 6;
    for (; loadLE16(&b[p]) != 0; p += 2) block.key += static_cast<char16_t>(loadLE16(&b[p]));
    // Steps over the key's 2-byte terminator, then rounds up to the next multiple of 4.
    p = (p + 2 + 3) & ~std::size_t(3);
    // Text values are counted in UTF-16 units, so they are doubled to bytes; binary values are
    // already in bytes.
    const std::size_t valueBytes = block.text ? valueLength * 2 : valueLength;
    block.value.assign(b.begin() + static_cast<std::ptrdiff_t>(p),
                       b.begin() + static_cast<std::ptrdiff_t>(p + valueBytes));
    p = (p + valueBytes + 3) & ~std::size_t(3);
    while (p < at + length) {
        block.children.push_back(readBlock(b, p, at + length));
        // A block's length leaves out the padding after it, so the next sibling starts at that
        // length rounded up to 4.
        p = (p + loadLE16(&b[p]) + 3) & ~std::size_t(3);
    }
    return block;
}

// Gathers every key and text under StringFileInfo as UTF-8, so the result compares with plain
// literals. Other top-level blocks are passed over by key.
std::map<std::string, std::string> stringsOf(const TBlock& root) {
    std::map<std::string, std::string> out;
    for (const TBlock& info : root.children)
        if (info.key == u"StringFileInfo")
            for (const TBlock& table : info.children) {
                // Each string table must be keyed by the same language and code page pair that the
                // Translation value holds below.
                EXPECT_EQ(table.key, u"040904B0");
                for (const TBlock& s : table.children) {
                    std::u16string value;
                    // Whole 16-bit units only; an odd trailing byte would be ignored.
                    for (std::size_t i = 0; i + 1 < s.value.size(); i += 2)
                        value += static_cast<char16_t>(loadLE16(&s.value[i]));
                    // A text value's length counts its terminating 0, which is then dropped before
                    // comparing.
                    EXPECT_EQ(value.back(), u'\0') << "a version string ends with its 0";
                    value.pop_back();
                    out[tarnwick::toUtf8(s.key)] = tarnwick::toUtf8(value);
                }
            }
    return out;
}

// The fourth field is left empty here. Checks the fixed info, all the strings and the translation
// pair, for a version with trailing text and then for no version.
TEST(ProductIdentity, TheVersionResourceSaysWhatTheManifestSays) {
    const TBytes bytes = versionResource({"Café Notizen", "Müller GmbH", "2.1.3 beta", {}});
    const TBlock root = readBlock(bytes, 0, bytes.size());
    // The root block's length covers the whole resource, which is why the buffer end is a fair
    // bound for readBlock.
    EXPECT_EQ(loadLE16(&bytes[0]), bytes.size());
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    // VS_FIXEDFILEINFO is 13 DWORDs; 0xFEEF04BD is its signature.
    ASSERT_EQ(root.value.size(), 52u);
    EXPECT_EQ(loadLE32(&root.value[0]), 0xFEEF04BDu);
    // The major number goes in the high word and the minor in the low word, so 2.1 gives
    // 0x00020001.
    EXPECT_EQ(loadLE32(&root.value[8]), 0x00020001u);  // file version 2.1
    EXPECT_EQ(loadLE32(&root.value[12]), 0x00030000u); // .3.0
    EXPECT_EQ(loadLE32(&root.value[16]), 0x00020001u); // product version, the same
    EXPECT_EQ(loadLE32(&root.value[36]), 1u);          // an application
    // FileVersion and ProductVersion keep the full text, with "beta", while the numbers hold only
    // 2.1.3.0. FileDescription is the product name with " Setup" added.
    const std::map<std::string, std::string> expected = {{"CompanyName", "Müller GmbH"},
                                                         {"FileDescription", "Café Notizen Setup"},
                                                         {"FileVersion", "2.1.3 beta"},
                                                         {"ProductName", "Café Notizen"},
                                                         {"ProductVersion", "2.1.3 beta"}};
    EXPECT_EQ(stringsOf(root), expected);
    // StringFileInfo and then VarFileInfo; the second holds only the Translation pair.
    ASSERT_EQ(root.children.size(), 2u);
    ASSERT_EQ(root.children[1].children.size(), 1u);
    EXPECT_EQ(root.children[1].children[0].key, u"Translation");
    // Little-endian 0x0409 then 0x04B0, the same pair as the string table's key.
    EXPECT_EQ(root.children[1].children[0].value, (TBytes{0x09, 0x04, 0xB0, 0x04}));

    // Without a version: no version strings, numbers 0.
    const TBytes bare = versionResource({"Tool", "Example", "", {}});
    const TBlock bareRoot = readBlock(bare, 0, bare.size());
    // An empty version gives zero numbers and no version strings, yet FileDescription is still
    // written.
    EXPECT_EQ(loadLE32(&bareRoot.value[8]), 0u);
    EXPECT_EQ(stringsOf(bareRoot).count("ProductVersion"), 0u);
    EXPECT_EQ(stringsOf(bareRoot).at("FileDescription"), "Tool Setup");
}

TBytes ico(const std::vector<TFixtureImage>& images) { return makeIco(images); }

// One fault per row, each in an otherwise usable icon; the last rows are icons setup takes.
TEST(ProductIcon, FaultTable) {
    // Takes the icon by value and returns a copy with one byte changed. At 22, past the 6-byte
    // header and one 16-byte directory entry, this is where a single image's data starts when it
    // follows the directory.
    const auto withDirectory = [](TBytes b, std::size_t at, unsigned char value) {
        b[at] = value;
        return b;
    };
    TBytes truncated = ico({bitmapImage(16, 16), bitmapImage(32, 32)});
    // 30 bytes hold the header and the first entry (22 bytes) but stop partway through the second,
    // which would end at 38.
    truncated.resize(30);
    TBytes outside = ico({bitmapImage(16, 16)});
    // Dropping the last byte makes the only image's stated extent run one byte past the end.
    outside.resize(outside.size() - 1);
    TBytes cursor = ico({bitmapImage(32, 32)});
    // The low byte of the header's type word: 1 for an icon, 2 for a cursor.
    cursor[2] = 2;
    // 65 images, one more than the limit the fault names.
    std::vector<TFixtureImage> many(65, bitmapImage(16, 16));
    TBytes huge = ico({bitmapImage(16, 16)});
    // Padded to one byte over the size limit, while the image directory itself stays valid.
    huge.resize(kMaxIconFileBytes + 1);
    struct TCase {
        const char* what;
        TBytes bytes;
        const char* fault; // a part of it; "" for a usable icon
    };
    const TCase cases[] = {
        {"a text file", TBytes{'h', 'e', 'l', 'l', 'o', '\n'}, "is not an .ico file"},
        {"a PNG picture", pngImage(32, 32).bytes, "is a PNG picture, not an .ico file"},
        {"a JPEG picture", TBytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, "is a JPEG picture"},
        {"a BMP picture", TBytes{'B', 'M', 0, 0, 0, 0, 0, 0}, "is a BMP picture"},
        {"a cursor", cursor, "is a cursor (.cur)"},
        {"no images", ico({}), "holds no images"},
        {"too many images", ico(many), "holds 65 images; an icon may hold at most 64"},
        {"larger than 1 MiB", huge, "bytes; an icon may be at most 1 MiB"},
        {"cut inside its directory", truncated, "ends inside its list of 2 images"},
        {"an image beyond the end", outside, "its image number 1 lies outside the file"},
        {"a 32x32 PNG image", ico({bitmapImage(16, 16), pngImage(32, 32)}), "(number 2) that is PNG-compressed"},
        {"PNG images only", ico({pngImage(256, 256)}), "holds PNG images only"},
        {"a PNG larger than 256x256", ico({bitmapImage(16, 16), pngImage(512, 512)}), "is a PNG of 512x512"},
        {"a bitmap larger than 256x256", ico({bitmapImage(300, 300)}), "is a bitmap of 300x300"},
        {"an image that is neither", withDirectory(ico({bitmapImage(16, 16)}), 22, 99), "neither a bitmap nor a PNG"},
        {"bitmaps", ico({bitmapImage(16, 16), bitmapImage(32, 32), bitmapImage(48, 48)}), ""},
        {"bitmaps and a 256x256 PNG", ico({bitmapImage(16, 16), bitmapImage(32, 32), pngImage(256, 256)}), ""},
        {"a 256x256 bitmap", ico({bitmapImage(256, 256)}), ""},
    };
    // Each row checks only the fault text; a usable icon must give an empty one.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TIconFile icon = readIconFile(c.bytes);
        if (*c.fault == '\0')
            EXPECT_EQ(icon.fault, "");
        else
            EXPECT_NE(icon.fault.find(c.fault), std::string::npos) << icon.fault;
    }
}

// The publisher's icon replaces every icon the program had, named or numbered, and the group
// lists each image with its number.
TEST(ProductIcon, ReplacesEveryIconWithTheGroupOfTheNewImages) {
    // Three numbered icons and a named group to be removed, plus a manifest that must survive.
    std::vector<TResource> resources = {
        {TResourceId::of(kResourceIcon), TResourceId::of(1), 0, 0, TBytes(10, 1)},
        {TResourceId::of(kResourceIcon), TResourceId::of(2), 0, 0, TBytes(10, 2)},
        {TResourceId::of(kResourceIcon), TResourceId::of(3), 0, 0, TBytes(10, 3)},
        {TResourceId::of(kResourceGroupIcon), TResourceId{u"MAINICON", 0}, 0, 0, TBytes(20, 4)},
        {TResourceId::of(kResourceManifest), TResourceId::of(1), kLanguageEnglishUs, 0, TBytes(5, 5)},
    };
    const std::vector<TFixtureImage> images = {bitmapImage(16, 16), pngImage(256, 256)};
    const TIconFile icon = readIconFile(makeIco(images));
    ASSERT_EQ(icon.fault, "");
    replaceIcons(resources, icon);
    // From 5 entries, 4 icon entries go and 2 images plus 1 group come in, leaving 4. The manifest
    // comes first and the group last.
    ASSERT_EQ(resources.size(), 4u);
    EXPECT_EQ(resources[0].type, TResourceId::of(kResourceManifest));
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(resources[1 + i].type, TResourceId::of(kResourceIcon));
        EXPECT_EQ(resources[1 + i].name, TResourceId::of(static_cast<std::uint16_t>(i + 1)));
        EXPECT_EQ(resources[1 + i].data, images[i].bytes);
    }
    const TResource& group = resources[3];
    EXPECT_EQ(group.type, TResourceId::of(kResourceGroupIcon));
    EXPECT_EQ(group.name, TResourceId::of(1));
    // A 6-byte header, then 14 bytes per image: width, height, colours, reserved, planes, bit
    // count, 4-byte size, 2-byte number. A 256-pixel side is stored as 0.
    const TBytes expected = {0,  0,  1, 0, 2, 0,                           // reserved, type 1, 2 images
                             16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 1, 0,  // 16x16, its size, number 1
                             0,  0,  0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 2, 0}; // 256x256, number 2
    ASSERT_EQ(group.data.size(), expected.size());
    TBytes withoutSizes = group.data;
    // Entries start at 6 and 6+14=20. Each size sits 8 bytes into its entry, and (e-6)/14 gives
    // image 0 and 1. Sizes depend on the fixture's bytes, so they are checked and then zeroed
    // before the byte compare.
    for (std::size_t e : {6u, 20u}) {
        EXPECT_EQ(loadLE32(&group.data[e + 8]), images[(e - 6) / 14].bytes.size());
        std::fill(withoutSizes.begin() + static_cast<std::ptrdiff_t>(e + 8),
                  withoutSizes.begin() + static_cast<std::ptrdiff_t>(e + 12), 0);
    }
    EXPECT_EQ(withoutSizes, expected);
}

} // namespace
