// SHA-256 (FIPS 180-4), for the installer hash a package manager checks before it runs a
// download. Portable, so the packager needs no crypto library on any system it is built for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::pack {

class TSha256 {
public:
    TSha256();
    void update(const void* data, std::size_t size);
    // The digest; the object is spent afterwards.
    std::array<std::uint8_t, 32> finish();

private:
    void compressBlock(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t totalBytes_ = 0;
};

// 64 upper-case hex digits.
std::string sha256Hex(std::string_view bytes);

// The file's digest as 64 upper-case hex digits, or nothing when it cannot be read.
std::optional<std::string> sha256HexOfFile(const std::filesystem::path& path);

} // namespace tarnwick::pack
