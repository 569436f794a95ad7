/*
 * Serves the plain bytes of a block-enciphered container through the TStream interface,
 * deciphering only the blocks that a read touches. The constructor works out the plain length from
 * the last whole block. Read then copies from a window of deciphered blocks, which it refills at
 * the block holding the position, or deciphers a large block-aligned read straight into the
 * caller's buffer. readBlocks is the only place that reads the container and deciphers, and it
 * keeps count of every byte it deciphers.
 */
#include "package/deciphering_stream.h"

#include "cipher/myblowfish.h"

#include <algorithm>
#include <cstring>

namespace tarnwick {

namespace {
constexpr std::int64_t kBlock = 8;
}

TDecipheringStream::TDecipheringStream(std::unique_ptr<TStream> container, const TMyBlowfish& cipher)
    : container_(std::move(container)), cipher_(cipher) {
    containerSize_ = container_->GetSize();
    // Rounds down to whole blocks: a 100-byte container gives 96, and its last 4 bytes are never
    // read.
    wholeBlocks_ = containerSize_ / kBlock * kBlock;
    // A container shorter than one block leaves plainSize_ at 0, so every Read returns 0.
    if (wholeBlocks_ == 0) return;
    // The last whole block says how much of it is pad.
    unsigned char last[kBlock];
    // This read also leaves the last block counted in BytesDeciphered before any caller reads.
    if (readBlocks(wholeBlocks_ - kBlock, last, kBlock) != kBlock) {
        // Unreadable: the stream then reads as what could be read, which ends before the last block.
        wholeBlocks_ -= kBlock;
        plainSize_ = wholeBlocks_;
        return;
    }
    // Deciphering the last block exposes its final byte, which containerPadLength turns into the
    // pad to drop from the plain length.
    plainSize_ = wholeBlocks_ - static_cast<std::int64_t>(containerPadLength(last[kBlock - 1]));
}

std::size_t TDecipheringStream::readBlocks(std::int64_t offset, unsigned char* out, std::size_t count) {
    // The read loops because a container may return fewer bytes than asked; only a zero read ends
    // it early.
    container_->SetPosition(offset);
    std::size_t got = 0;
    while (got < count) {
        const std::size_t n = container_->Read(out + got, count - got);
        if (n == 0) break;
        got += n;
    }
    // Only whole blocks are deciphered and returned: 21 bytes read become 16, and the other 5 are
    // dropped.
    got -= got % kBlock;
    cipher_.Decrypt_Bin(out, got);
    deciphered_ += static_cast<std::int64_t>(got);
    return got;
}

bool TDecipheringStream::fillWindow(std::int64_t offset) {
    // The window starts at the block holding offset: offset 1003 gives start 1000.
    const std::int64_t start = offset / kBlock * kBlock;
    // Capped at wholeBlocks_, so the window never reaches the trailing part block; pad bytes may
    // enter it, but Read's limit to plainSize_ keeps them from the caller.
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kWindow, wholeBlocks_ - start));
    window_.resize(want);
    window_.resize(readBlocks(start, window_.data(), want));
    windowStart_ = start;
    // False when the blocks read do not reach offset, which Read takes as the end.
    return offset < windowStart_ + static_cast<std::int64_t>(window_.size());
}

std::size_t TDecipheringStream::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    // Reading at or past the plain length gives 0, including after SetPosition beyond the end.
    if (position_ >= plainSize_) return 0;
    // Clamps the request so no byte past plainSize_ is copied.
    count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), plainSize_ - position_));
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t windowEnd = windowStart_ + static_cast<std::int64_t>(window_.size());
        if (position_ >= windowStart_ && position_ < windowEnd) {
            const std::size_t n = std::min(count - done, static_cast<std::size_t>(windowEnd - position_));
            std::memcpy(out + done, window_.data() + (position_ - windowStart_), n);
            done += n;
            position_ += static_cast<std::int64_t>(n);
            continue;
        }
        // A large read on a block boundary is deciphered where the caller wants it: an item's
        // compressed bytes pass through memory once.
        const std::size_t direct = (count - done) / kBlock * kBlock;
        // Reached only when the position lies outside the window. The direct path needs a
        // block-aligned position and at least a window's worth of whole blocks; anything smaller
        // goes through the window.
        if (position_ % kBlock == 0 && direct >= kWindow) {
            const std::size_t n = readBlocks(position_, out + done, direct);
            done += n;
            position_ += static_cast<std::int64_t>(n);
            // A short direct read means the container ended early, so Read returns what it has.
            if (n < direct) break;
            continue;
        }
        // Loads the window at the position; if nothing covering it could be read, Read stops with
        // the bytes done so far.
        if (!fillWindow(position_)) break;
    }
    return done;
}

} // namespace tarnwick
