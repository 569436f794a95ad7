// The one bounds-checked view through which the PE code reads and writes little-endian fields: an
// offset outside the bytes throws EPeFormat naming what was being read, so no parser indexes a
// buffer by hand.
#pragma once

#include "core/byte_order.h"
#include "pe_image.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarnwick::pack {

std::string hex(std::uint64_t value);

class TPeBytes {
public:
    TPeBytes(std::span<const unsigned char> bytes, std::string what) : bytes_(bytes), what_(std::move(what)) {}
    TPeBytes(std::vector<unsigned char>& bytes, std::string what)
        : bytes_(bytes), writable_(bytes.data()), what_(std::move(what)) {}

    std::uint16_t u16(std::size_t at) const { return loadLE16(check(at, 2)); }
    std::uint32_t u32(std::size_t at) const { return loadLE32(check(at, 4)); }
    std::span<const unsigned char> bytes(std::size_t at, std::size_t count) const { return {check(at, count), count}; }
    void put16(std::size_t at, std::uint16_t value) { storeLE16(writable(at, 2), value); }
    void put32(std::size_t at, std::uint32_t value) { storeLE32(writable(at, 4), value); }
    std::size_t size() const { return bytes_.size(); }

private:
    const unsigned char* check(std::size_t at, std::size_t count) const {
        if (at > bytes_.size() || count > bytes_.size() - at)
            throw EPeFormat(what_ + " ends at byte " + std::to_string(bytes_.size()) + ", before the " +
                            std::to_string(count) + " bytes at offset " + std::to_string(at) + " it points to");
        return bytes_.data() + at;
    }
    unsigned char* writable(std::size_t at, std::size_t count) {
        check(at, count);
        return writable_ + at;
    }

    std::span<const unsigned char> bytes_;
    unsigned char* writable_ = nullptr;
    std::string what_;
};

} // namespace tarnwick::pack
