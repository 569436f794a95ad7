/*
 * Buffers written bytes and writes only whole 8-byte blocks, enciphered, each time the buffer
 * reaches one megabyte, so a tail shorter than a block waits for later writes; finish enciphers
 * and writes that tail as one padded block and flushes the file. encipherContainer pads and
 * enciphers a whole vector the same way in memory, and TMemorySink only appends to its vector.
 */
#include "cipher_sink.h"

namespace tarnwick::pack {

namespace {
constexpr std::size_t kBlock = 8;
constexpr std::size_t kChunk = 1 << 20;
} // namespace

void TMemorySink::write(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

TCipherSink::TCipherSink(std::FILE* out, const TMyBlowfish& cipher) : out_(out), cipher_(cipher) {
    buffer_.reserve(kChunk + kBlock);
}

void TCipherSink::write(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    plainBytes_ += size;
    while (size > 0) {
        const std::size_t take = std::min(size, kChunk - buffer_.size());
        buffer_.insert(buffer_.end(), p, p + take);
        p += take;
        size -= take;
        if (buffer_.size() >= kChunk) flushWholeBlocks();
    }
}

void TCipherSink::flushWholeBlocks() {
    const std::size_t whole = buffer_.size() / kBlock * kBlock;
    if (whole == 0) return;
    cipher_.Encrypt_Bin(buffer_.data(), whole);
    if (std::fwrite(buffer_.data(), 1, whole, out_) != whole) failed_ = true;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(whole));
}

void TCipherSink::finish() {
    flushWholeBlocks();
    const std::size_t rest = buffer_.size();
    // The pad value is the pad length: 13 bytes left after the flush give rest 5, so three bytes
    // of 3 follow; rest 0 adds a whole block of eight 8s, so finish writes a final block every
    // time.
    buffer_.resize(kBlock, static_cast<unsigned char>(kBlock - rest));
    cipher_.Encrypt_Bin(buffer_.data(), kBlock);
    if (std::fwrite(buffer_.data(), 1, kBlock, out_) != kBlock) failed_ = true;
    buffer_.clear();
    if (std::fflush(out_) != 0) failed_ = true;
}

std::vector<unsigned char> encipherContainer(const std::vector<unsigned char>& plain, const TMyBlowfish& cipher) {
    std::vector<unsigned char> out = plain;
    const std::size_t rest = plain.size() % kBlock;
    out.resize(plain.size() - rest + kBlock, static_cast<unsigned char>(kBlock - rest));
    cipher.Encrypt_Bin(out.data(), out.size());
    return out;
}

} // namespace tarnwick::pack
