// The data file read in place: every range of the stream must equal the same range of the
// container deciphered whole (Decrypt_Container, the rule setup has always applied).
#include "package/deciphering_stream.h"

#include "cipher/myblowfish.h"
#include "unit/cipher/cipher_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace tarnwick {
namespace {

using cipher_test::Bytes;
using cipher_test::randomBytes;

// The container as Encrypt_File writes it: whole blocks, then the padded final block.
Bytes encipher(const TMyBlowfish& cipher, Bytes plain) {
    const auto pad = static_cast<unsigned char>(8 - plain.size() % 8);
    plain.insert(plain.end(), pad, pad);
    cipher.Encrypt_Bin(plain.data(), plain.size());
    return plain;
}

// Rewrites the pad count in the container's last block.
std::function<void(const TMyBlowfish&, Bytes&)> lastPadCount(unsigned char count) {
    return [count](const TMyBlowfish& cipher, Bytes& c) {
        unsigned char* last = c.data() + c.size() - 8;
        cipher.Decrypt_Bin(last, 8);
        last[7] = count;
        cipher.Encrypt_Bin(last, 8);
    };
}

struct TContainerCase {
    const char* name;
    std::size_t plainLength;
    std::function<void(const TMyBlowfish&, Bytes&)> change; // applied to the container
};

const TContainerCase kCases[] = {
    {"Empty", 0, nullptr},
    {"OneByte", 1, nullptr},
    {"SevenBytes", 7, nullptr},
    {"OneBlock", 8, nullptr},
    {"NineBytes", 9, nullptr},
    {"AcrossWindows", 600'003, nullptr},
    {"CutInsideTheLastBlock", 300'001, [](const TMyBlowfish&, Bytes& c) { c.resize(c.size() - 3); }},
    {"CutToLessThanABlock", 20, [](const TMyBlowfish&, Bytes& c) { c.resize(5); }},
    // A last block whose count says 8 or more stands for a whole block of pad.
    {"PadCountOfTwoHundred", 64, lastPadCount(200)},
    {"PadCountOfZero", 64, lastPadCount(0)},
};

class DecipheringStreamTest : public ::testing::TestWithParam<TContainerCase> {
protected:
    void SetUp() override {
        cipher_.Setpassword(TMyBlowfish::kDefaultPassword);
        container_ = encipher(cipher_, randomBytes(GetParam().plainLength, 7));
        if (GetParam().change) GetParam().change(cipher_, container_);
        expected_ = container_;
        cipher_.Decrypt_Container(expected_);
    }

    std::unique_ptr<TDecipheringStream> open() {
        auto source = std::make_unique<TMemoryStream>();
        source->WriteBuffer(container_.data(), container_.size());
        return std::make_unique<TDecipheringStream>(std::move(source), cipher_);
    }

    TMyBlowfish cipher_{nullptr};
    Bytes container_;
    Bytes expected_;
};

TEST_P(DecipheringStreamTest, ReadsAsTheWholeContainerDeciphered) {
    auto stream = open();
    ASSERT_EQ(stream->GetSize(), static_cast<std::int64_t>(expected_.size()));
    // Odd read sizes, so that reads straddle blocks and windows; then one read past the end.
    Bytes got;
    std::size_t step = 1;
    for (;;) {
        Bytes part(step);
        const std::size_t n = stream->Read(part.data(), part.size());
        got.insert(got.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < step) break;
        step = step * 3 + 5;
    }
    EXPECT_EQ(got, expected_);
    Bytes more(16);
    EXPECT_EQ(stream->Read(more.data(), more.size()), 0u);
}

TEST_P(DecipheringStreamTest, AnyRangeReadsAsTheSameRangeDeciphered) {
    auto stream = open();
    const auto size = static_cast<std::int64_t>(expected_.size());
    std::mt19937 random(11);
    for (int i = 0; i < 200; ++i) {
        const std::int64_t at = size == 0 ? 0 : static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(size));
        // Small reads, and now and then one large enough to be deciphered in place.
        const std::size_t length = i % 7 == 0 ? 300'000 + random() % 9 : random() % 100;
        stream->SetPosition(i % 5 == 0 ? at / 8 * 8 : at);
        const std::int64_t from = stream->GetPosition();
        Bytes part(length);
        const std::size_t n = stream->Read(part.data(), part.size());
        ASSERT_EQ(static_cast<std::int64_t>(n), std::min<std::int64_t>(static_cast<std::int64_t>(length), size - from));
        ASSERT_TRUE(std::equal(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(n),
                               expected_.begin() + static_cast<std::ptrdiff_t>(from)))
            << "at " << from << ", " << n << " bytes";
        EXPECT_EQ(stream->GetPosition(), from + static_cast<std::int64_t>(n));
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, DecipheringStreamTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TContainerCase>& param) {
                             return std::string(param.param.name);
                         });

// A container whose bytes stop coming part way (a read error of the medium): the stream gives what
// it deciphered and then nothing, never bytes that were not read.
class TFailingStream final : public TStream {
public:
    TFailingStream(Bytes bytes, std::size_t readable) : bytes_(std::move(bytes)), readable_(readable) {}
    std::size_t Read(void* buffer, std::size_t count) override {
        if (position_ >= static_cast<std::int64_t>(readable_)) return 0;
        const std::size_t n = std::min(count, readable_ - static_cast<std::size_t>(position_));
        std::copy_n(bytes_.begin() + position_, n, static_cast<unsigned char*>(buffer));
        position_ += static_cast<std::int64_t>(n);
        return n;
    }
    std::size_t Write(const void*, std::size_t) override { return 0; }
    std::int64_t GetPosition() const override { return position_; }
    void SetPosition(std::int64_t position) override { position_ = position; }
    std::int64_t GetSize() override { return static_cast<std::int64_t>(bytes_.size()); }
    void SetSize(std::int64_t) override {}

private:
    Bytes bytes_;
    std::size_t readable_;
    std::int64_t position_ = 0;
};

TEST(DecipheringStreamErrors, AReadErrorEndsTheStreamWhereTheGoodBytesEnd) {
    TMyBlowfish cipher(nullptr);
    cipher.Setpassword(TMyBlowfish::kDefaultPassword);
    const Bytes plain = randomBytes(1'000'000, 3);
    Bytes container = encipher(cipher, plain);
    // Nothing can be read from the middle on, the last block included: its pad count is unknown.
    TDecipheringStream stream(std::make_unique<TFailingStream>(container, 500'004), cipher);
    Bytes got(plain.size());
    const std::size_t n = stream.Read(got.data(), got.size());
    EXPECT_EQ(n, 500'000u); // the whole blocks that were read, and not a byte more
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n), plain.begin()));
}

} // namespace
} // namespace tarnwick
