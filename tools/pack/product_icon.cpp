/*
 * Reads an .ico file, checks it against what setup can draw, and turns its images into icon
 * resources. loadIconFile limits the read by size and hands the bytes to readIconFile, which walks
 * the icon directory, copies each image out and stops at the first fault with a message that
 * TIconFile carries instead of a usable result. replaceIcons rewrites a resource list from a
 * TIconFile: it drops every numbered icon and icon-group resource, then adds one RT_ICON per image
 * and a group that refers to them by number.
 */
#include "product_icon.h"

#include "core/byte_order.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace tarnwick::pack {

namespace {

// A directory header is 6 bytes and each file entry 16; a group entry is 14 because it ends in a
// 2-byte image number where the file entry has a 4-byte offset.
constexpr std::size_t kIconDirSize = 6, kIconEntrySize = 16, kGroupEntrySize = 14;
const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool startsWith(std::span<const unsigned char> bytes, const void* prefix, std::size_t size) {
    return bytes.size() >= size && std::memcmp(bytes.data(), prefix, size) == 0;
}

// A directory byte of 0 stands for 256, which does not fit in a byte: side(0) is 256, side(48) is
// 48.
unsigned side(std::uint8_t directoryValue) { return directoryValue == 0 ? 256 : directoryValue; }

std::string sizeText(unsigned width, unsigned height) { return std::to_string(width) + "x" + std::to_string(height); }

// What the file is, for a file that is not an icon at all.
std::string notAnIcon(std::span<const unsigned char> bytes) {
    // Only called once the icon directory header has failed, to name the likely mistake from the
    // file's first bytes.
    if (startsWith(bytes, kPngSignature, 8))
        return "is a PNG picture, not an .ico file (convert it, for example with icotool -c)";
    if (startsWith(bytes, "\xFF\xD8\xFF", 3)) return "is a JPEG picture, not an .ico file";
    if (startsWith(bytes, "BM", 2)) return "is a BMP picture, not an .ico file";
    // Reserved 0 with type 2 is a cursor directory, laid out like an icon's but with a different
    // type.
    if (bytes.size() >= 4 && loadLE16(bytes.data()) == 0 && loadLE16(bytes.data() + 2) == 2)
        return "is a cursor (.cur), not an icon";
    return "is not an .ico file (it does not start with an icon directory)";
}

// The checks of one image; empty when it is usable.
std::string imageFault(const TIconImage& image, std::size_t number) {
    // number is 1-based in directory order, so a message reads like "has an image of 32x32 (number
    // 2) that is ...".
    const std::string which = "has an image of " + sizeText(side(image.width), side(image.height)) + " (number " +
                              std::to_string(number) + ") that";
    std::span<const unsigned char> b = image.bytes;
    if (image.isPng) {
        // IHDR: length, "IHDR", width, height, all big-endian, right after the signature.
        if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return which + " is a damaged PNG";
        const auto big = [&](std::size_t at) {
            return std::uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
        };
        // Width at 16 and height at 20: after the 8 signature bytes come the chunk length and
        // type, 4 bytes each.
        const std::uint32_t w = big(16), h = big(20);
        if (w > kMaxIconSide || h > kMaxIconSide)
            return which + " is a PNG of " + std::to_string(w) + "x" + std::to_string(h) +
                   "; icons are at most 256x256";
        // The directory's sizes decide here, not the PNG's: an entry of 0x0 means 256x256 and
        // passes, while any smaller PNG is refused.
        if (side(image.width) < 256 || side(image.height) < 256)
            return which +
                   " is PNG-compressed; setup draws its window and task bar icons from bitmap images, so only a "
                   "256x256 image may be a PNG (save the smaller sizes uncompressed)";
        return {};
    }
    if (b.size() < 40) return which + " is neither a bitmap nor a PNG image";
    // A bitmap image begins with its header, whose first field is its own size; only these three
    // sizes are taken.
    const std::uint32_t header = loadLE32(b.data());
    if (header != 40 && header != 108 && header != 124) return which + " is neither a bitmap nor a PNG image";
    const std::int32_t w = static_cast<std::int32_t>(loadLE32(b.data() + 4));
    const std::int32_t h = static_cast<std::int32_t>(loadLE32(b.data() + 8)); // XOR and AND masks: twice the height
    // h counts both masks, so a 32x32 bitmap stores 64 and the limit on h is twice the side; the
    // message halves it back.
    if (w <= 0 || h <= 0 || w > static_cast<std::int32_t>(kMaxIconSide) ||
        h > 2 * static_cast<std::int32_t>(kMaxIconSide))
        return which + " is a bitmap of " + std::to_string(w) + "x" + std::to_string(h / 2) +
               "; icons are at most 256x256";
    return {};
}

std::string sizeFault(std::uintmax_t size) {
    if (size <= kMaxIconFileBytes) return {};
    return "is " + std::to_string(size) +
           " bytes; an icon may be at most 1 MiB (setup.exe, its uninstaller and the one-file "
           "setup each carry it)";
}

} // namespace

// A file whose size is above the limit is refused by size; a failed size query or open then
// overrides that with "cannot be read".
TIconFile loadIconFile(const std::filesystem::path& path) {
    TIconFile icon;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec) icon.fault = sizeFault(size);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) icon.fault = "cannot be read (" + path.string() + ")";
    if (!icon.fault.empty()) return icon;
    // Reads at most one byte past the limit, so a path that reports a small size but keeps
    // yielding bytes ends up limit+1 long and readIconFile refuses it by size.
    std::vector<unsigned char> bytes(kMaxIconFileBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        icon.fault = "cannot be read (" + path.string() + ")";
        return icon;
    }
    // An early end of file sets failbit but not badbit, so a short file is fine; gcount trims the
    // buffer to what was read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return readIconFile(bytes);
}

// Checks run in order and the first fault returns at once; images already pushed may remain, so
// callers go by fault, not by images.
TIconFile readIconFile(std::span<const unsigned char> bytes) {
    TIconFile icon;
    if (icon.fault = sizeFault(bytes.size()); !icon.fault.empty()) return icon;
    if (bytes.size() < kIconDirSize || loadLE16(bytes.data()) != 0 || loadLE16(bytes.data() + 2) != 1) {
        icon.fault = notAnIcon(bytes);
        return icon;
    }
    const std::size_t count = loadLE16(bytes.data() + 4);
    if (count == 0) {
        icon.fault = "holds no images";
        return icon;
    }
    if (count > kMaxIconImages) {
        icon.fault =
            "holds " + std::to_string(count) + " images; an icon may hold at most " + std::to_string(kMaxIconImages);
        return icon;
    }
    // count is at most 64 here, so the product cannot overflow; 3 images need at least 6 + 48 = 54
    // bytes.
    if (bytes.size() < kIconDirSize + count * kIconEntrySize) {
        icon.fault = "is damaged: it ends inside its list of " + std::to_string(count) + " images";
        return icon;
    }
    bool hasBitmap = false;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* e = bytes.data() + kIconDirSize + i * kIconEntrySize;
        TIconImage image;
        image.width = e[0];
        image.height = e[1];
        image.colorCount = e[2];
        image.planes = loadLE16(e + 4);
        image.bitCount = loadLE16(e + 6);
        const std::uint32_t size = loadLE32(e + 8), offset = loadLE32(e + 12);
        // offset is compared with the size first so bytes.size() - offset cannot wrap; a
        // zero-length image is refused as well.
        if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
            icon.fault = "is damaged: its image number " + std::to_string(i + 1) + " lies outside the file";
            return icon;
        }
        image.bytes.assign(bytes.begin() + offset, bytes.begin() + offset + size);
        // PNG or bitmap is told by the image's own first bytes, not by anything in the directory
        // entry.
        image.isPng = startsWith(image.bytes, kPngSignature, 8);
        if (std::string fault = imageFault(image, i + 1); !fault.empty()) {
            icon.fault = fault;
            return icon;
        }
        hasBitmap = hasBitmap || !image.isPng;
        icon.images.push_back(std::move(image));
    }
    // Every image may pass its own check and the file still fail here when none is a bitmap.
    if (!hasBitmap)
        icon.fault = "holds PNG images only; setup needs a bitmap image for its window and task bar (16x16 or 32x32)";
    return icon;
}

// Numbered RT_ICON and RT_GROUP_ICON resources of every name and language go first, so no image of
// the old icon stays beside the new ones.
void replaceIcons(std::vector<TResource>& resources, const TIconFile& icon) {
    std::erase_if(resources, [](const TResource& r) {
        return !r.type.isNamed() && (r.type.number == kResourceIcon || r.type.number == kResourceGroupIcon);
    });
    // The group is an icon directory whose entries hold a resource number in place of a file
    // offset; zero-filled, so the reserved field and each entry's byte 3 stay 0.
    std::vector<unsigned char> group(kIconDirSize + icon.images.size() * kGroupEntrySize, 0);
    storeLE16(group.data() + 2, 1);
    storeLE16(group.data() + 4, static_cast<std::uint16_t>(icon.images.size()));
    for (std::size_t i = 0; i < icon.images.size(); ++i) {
        const TIconImage& image = icon.images[i];
        // Image i becomes RT_ICON number i+1 and the group entry's last two bytes name that
        // number: 3 images give icons 1, 2 and 3.
        const auto number = static_cast<std::uint16_t>(i + 1);
        unsigned char* e = group.data() + kIconDirSize + i * kGroupEntrySize;
        e[0] = image.width;
        e[1] = image.height;
        e[2] = image.colorCount;
        storeLE16(e + 4, image.planes);
        storeLE16(e + 6, image.bitCount);
        storeLE32(e + 8, static_cast<std::uint32_t>(image.bytes.size()));
        storeLE16(e + 12, number);
        resources.push_back({TResourceId::of(kResourceIcon), TResourceId::of(number), kLanguageEnglishUs, 0,
                             image.bytes});
    }
    // Pushed last; writeResourceSection sorts the list into tree order anyway.
    resources.push_back({TResourceId::of(kResourceGroupIcon), TResourceId::of(1), kLanguageEnglishUs, 0,
                         std::move(group)});
}

} // namespace tarnwick::pack
