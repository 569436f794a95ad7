// The plain bytes of an enciphered container (see cipher/myblowfish.h), read where they lie.
//
// The container enciphers each 8-byte block on its own, so any byte range can be deciphered
// without the blocks before it. The archive component reads the data file through this stream
// and finds its items in place: no deciphered copy of the whole file is written first. Its length
// follows the container's rule as Decrypt_File applies it: the whole blocks, less the pad that
// the last of them counts (containerPadLength); a trailing part block is ignored.
#pragma once

#include "zip/zastream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarnwick {

class TMyBlowfish;

class TDecipheringStream final : public TStream {
public:
    // container: read from, never written; cipher: keyed, and must outlive the stream.
    TDecipheringStream(std::unique_ptr<TStream> container, const TMyBlowfish& cipher);

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void*, std::size_t) override { return 0; }
    std::int64_t GetPosition() const override { return position_; }
    void SetPosition(std::int64_t position) override { position_ = position < 0 ? 0 : position; }
    std::int64_t GetSize() override { return plainSize_; }
    void SetSize(std::int64_t) override {}

    // The container's own length, and how many of its bytes were read and deciphered so far.
    std::int64_t ContainerSize() const { return containerSize_; }
    std::int64_t BytesDeciphered() const { return deciphered_; }

private:
    // Reads and deciphers count bytes of whole blocks from offset into out; how many it got.
    std::size_t readBlocks(std::int64_t offset, unsigned char* out, std::size_t count);
    bool fillWindow(std::int64_t offset);

    static constexpr std::size_t kWindow = 256 * 1024; // a multiple of the block

    std::unique_ptr<TStream> container_;
    const TMyBlowfish& cipher_;
    std::int64_t containerSize_ = 0;
    std::int64_t wholeBlocks_ = 0; // bytes in whole blocks
    std::int64_t plainSize_ = 0;
    std::int64_t position_ = 0;
    std::int64_t deciphered_ = 0;
    std::vector<unsigned char> window_; // deciphered bytes of [windowStart_, windowStart_ + size)
    std::int64_t windowStart_ = 0;
};

} // namespace tarnwick
