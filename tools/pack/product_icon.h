// The publisher's icon ([product] icon): an .ico file read and checked, and turned into the
// resources a program shows as its icon (one RT_ICON per image, one RT_GROUP_ICON listing them).
//
// .ico: ICONDIR (reserved 0, type 1, count) then count ICONDIRENTRY of 16 bytes (width, height,
// colour count, reserved, planes, bit count, bytes, offset); a width or height of 0 means 256.
// Each image is a bitmap (a BITMAPINFOHEADER, XOR and AND masks) or, since Windows Vista, a PNG.
//
// What setup can show: its window, task bar button and the file's small views use the 16 to 48
// pixel images. Bitmaps are drawn by every Windows and by Wine; a PNG image needs Vista or later
// and an image decoder. So PNG images are taken at 256x256 only, as in Windows' own icons, and an
// icon needs at least one bitmap.
#pragma once

#include "pe_resources.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tarnwick::pack {

inline constexpr std::size_t kMaxIconFileBytes = 1024 * 1024;
inline constexpr std::size_t kMaxIconImages = 64;
inline constexpr unsigned kMaxIconSide = 256;

struct TIconImage {
    std::uint8_t width = 0, height = 0, colorCount = 0; // as in the directory: 0 is 256
    std::uint16_t planes = 0, bitCount = 0;
    bool isPng = false;
    std::vector<unsigned char> bytes;
};

struct TIconFile {
    std::vector<TIconImage> images;
    std::string fault; // empty: usable; else why not, as the end of "icon '...' <fault>"
};

TIconFile readIconFile(std::span<const unsigned char> bytes);

// The icon file at path, read and checked; a file above the limit is refused by its size without
// reading it (a manifest may name anything, a device or /proc/kcore included).
TIconFile loadIconFile(const std::filesystem::path& path);

// Replaces every icon of the program by the images of icon, as icon group 1 (the one Windows
// shows for the file) with images numbered from 1.
void replaceIcons(std::vector<TResource>& resources, const TIconFile& icon);

} // namespace tarnwick::pack
