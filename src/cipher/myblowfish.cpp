// Key schedule, single blocks and ECB buffers of TMyBlowfish.
#include "cipher/myblowfish.h"

#include "cipher/myblowfish_detail.h"
#include "core/byte_order.h"

#include <cstring>

namespace tarnwick {

namespace {

// Dead-store elimination would drop a plain memset of temporaries that are never read again.
void wipe(void* p, std::size_t n) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n-- != 0) *b++ = 0;
}

// The tables in locals so that the rounds index them from registers; the four S-boxes lie one
// after the other, so the compiler needs just one base register for all of them.
struct Keys {
    // Eighteen subkeys: P[0] and P[17] are XORed onto the block before and after the rounds, and
    // P[1]..P[16] serve one round each.
    const std::uint32_t* P;
    // Each S pointer addresses 256 entries, indexed by one byte of the half.
    const std::uint32_t* S0;
    const std::uint32_t* S1;
    const std::uint32_t* S2;
    const std::uint32_t* S3;
};

// F splits x into four bytes, most significant first. Additions are modulo 2^32. For x =
// 0x01020304 it reads S0[1], S1[2], S2[3] and S3[4].
#define TW_BF_F(x) (((k.S0[(x) >> 24] + k.S1[((x) >> 16) & 0xFFu]) ^ k.S2[((x) >> 8) & 0xFFu]) + k.S3[(x)&0xFFu])

// One round for one block: a ^= F(b) ^ P[n].
#define TW_BF_ROUND(a, b, n) a ^= TW_BF_F(b) ^ k.P[n];

// The 16 rounds are unrolled, and the halves swap roles by name instead of by moving values. The
// result takes r as the left half, which is the final swap.
inline void encipher(const Keys& k, std::uint32_t& left, std::uint32_t& right) {
    std::uint32_t l = left ^ k.P[0], r = right;
    TW_BF_ROUND(r, l, 1)
    TW_BF_ROUND(l, r, 2)
    TW_BF_ROUND(r, l, 3)
    TW_BF_ROUND(l, r, 4)
    TW_BF_ROUND(r, l, 5)
    TW_BF_ROUND(l, r, 6)
    TW_BF_ROUND(r, l, 7)
    TW_BF_ROUND(l, r, 8)
    TW_BF_ROUND(r, l, 9)
    TW_BF_ROUND(l, r, 10)
    TW_BF_ROUND(r, l, 11)
    TW_BF_ROUND(l, r, 12)
    TW_BF_ROUND(r, l, 13)
    TW_BF_ROUND(l, r, 14)
    TW_BF_ROUND(r, l, 15)
    TW_BF_ROUND(l, r, 16)
    left = r ^ k.P[17];
    right = l;
}

// The same rounds with the subkeys in reverse order, so deciphering an enciphered block gives it
// back.
inline void decipher(const Keys& k, std::uint32_t& left, std::uint32_t& right) {
    std::uint32_t l = left ^ k.P[17], r = right;
    TW_BF_ROUND(r, l, 16)
    TW_BF_ROUND(l, r, 15)
    TW_BF_ROUND(r, l, 14)
    TW_BF_ROUND(l, r, 13)
    TW_BF_ROUND(r, l, 12)
    TW_BF_ROUND(l, r, 11)
    TW_BF_ROUND(r, l, 10)
    TW_BF_ROUND(l, r, 9)
    TW_BF_ROUND(r, l, 8)
    TW_BF_ROUND(l, r, 7)
    TW_BF_ROUND(r, l, 6)
    TW_BF_ROUND(l, r, 5)
    TW_BF_ROUND(r, l, 4)
    TW_BF_ROUND(l, r, 3)
    TW_BF_ROUND(r, l, 2)
    TW_BF_ROUND(l, r, 1)
    left = r ^ k.P[0];
    right = l;
}

// Four independent blocks per pass. Each round of one block waits for the four table loads of
// the round before it; interleaving four blocks (ECB has no chaining) keeps the load units busy
// and more than doubles the throughput of the one-block loop.
#define TW_BF_ROUND4(a, b, n)                                                                                          \
    {                                                                                                                  \
        const std::uint32_t pn = k.P[n];                                                                               \
        a##0 ^= TW_BF_F(b##0) ^ pn;                                                                                    \
        a##1 ^= TW_BF_F(b##1) ^ pn;                                                                                    \
        a##2 ^= TW_BF_F(b##2) ^ pn;                                                                                    \
        a##3 ^= TW_BF_F(b##3) ^ pn;                                                                                    \
    }

template <bool Encipher>
void processBlocks(const Keys& k, unsigned char* p, std::size_t count) {
    // The whitening subkey XORed on input and the one XORed on output: 0 and 17 when enciphering,
    // swapped when deciphering.
    constexpr int first = Encipher ? 0 : 17;
    constexpr int last = Encipher ? 17 : 0;
    // Round n of the 16: P index n when enciphering, 17 - n when deciphering.
    constexpr auto idx = [](int n) { return Encipher ? n : 17 - n; };
    // Trailing bytes past the last whole block are not touched. Encrypt_Bin and Decrypt_Bin reject
    // such counts before calling this.
    std::size_t blocks = count / 8;
    // For example, 7 blocks are done as one pass of four, and the single-block loop below handles
    // the other three.
    for (; blocks >= 4; blocks -= 4, p += 32) {
        std::uint32_t l0 = loadLE32(p) ^ k.P[first], r0 = loadLE32(p + 4);
        std::uint32_t l1 = loadLE32(p + 8) ^ k.P[first], r1 = loadLE32(p + 12);
        std::uint32_t l2 = loadLE32(p + 16) ^ k.P[first], r2 = loadLE32(p + 20);
        std::uint32_t l3 = loadLE32(p + 24) ^ k.P[first], r3 = loadLE32(p + 28);
        TW_BF_ROUND4(r, l, idx(1))
        TW_BF_ROUND4(l, r, idx(2))
        TW_BF_ROUND4(r, l, idx(3))
        TW_BF_ROUND4(l, r, idx(4))
        TW_BF_ROUND4(r, l, idx(5))
        TW_BF_ROUND4(l, r, idx(6))
        TW_BF_ROUND4(r, l, idx(7))
        TW_BF_ROUND4(l, r, idx(8))
        TW_BF_ROUND4(r, l, idx(9))
        TW_BF_ROUND4(l, r, idx(10))
        TW_BF_ROUND4(r, l, idx(11))
        TW_BF_ROUND4(l, r, idx(12))
        TW_BF_ROUND4(r, l, idx(13))
        TW_BF_ROUND4(l, r, idx(14))
        TW_BF_ROUND4(r, l, idx(15))
        TW_BF_ROUND4(l, r, idx(16))
        storeLE32(p, r0 ^ k.P[last]);
        storeLE32(p + 4, l0);
        storeLE32(p + 8, r1 ^ k.P[last]);
        storeLE32(p + 12, l1);
        storeLE32(p + 16, r2 ^ k.P[last]);
        storeLE32(p + 20, l2);
        storeLE32(p + 24, r3 ^ k.P[last]);
        storeLE32(p + 28, l3);
    }
    // The 0 to 3 blocks left after the four-block passes.
    for (; blocks != 0; --blocks, p += 8) {
        std::uint32_t l = loadLE32(p), r = loadLE32(p + 4);
        if constexpr (Encipher) {
            encipher(k, l, r);
        } else {
            decipher(k, l, r);
        }
        storeLE32(p, l);
        storeLE32(p + 4, r);
    }
}

#undef TW_BF_ROUND4
#undef TW_BF_ROUND
#undef TW_BF_F

} // namespace

// P_ and S_ start zeroed rather than as the initial tables, so the cipher needs Setpassword, or
// Reset and then Gen_Subkeys, before use. The CRC table is ready at once.
TMyBlowfish::TMyBlowfish(TComponent* owner) : TComponent(owner), P_{}, S_{}, password_(kDefaultPassword), crcTable_{} {
    CRC16_Init();
}

// The tables are derived from the key, so they are overwritten before the memory is released.
TMyBlowfish::~TMyBlowfish() {
    wipe(P_, sizeof P_);
    wipe(S_, sizeof S_);
}

std::string TMyBlowfish::Getpassword() const { return password_; }

void TMyBlowfish::Setpassword(const std::string& password) {
    // Resetting first makes the schedule start from the initial tables rather than from those
    // derived from a previous password.
    Reset();
    // For example, a 3-byte or a 57-byte password is replaced by the default.
    password_ = (password.size() >= 4 && password.size() <= 56) ? password : kDefaultPassword;
    Gen_Subkeys();
}

void TMyBlowfish::Reset() {
    std::memcpy(P_, blowfish::kInitialP, sizeof P_);
    std::memcpy(S_, blowfish::kInitialS, sizeof S_);
}

void TMyBlowfish::Gen_Subkeys() {
    // The key ends at the first zero byte, as it would in a C string.
    const std::size_t n = std::strlen(password_.c_str());
    // An empty key leaves the tables as Reset left them.
    if (n == 0) return;
    const auto* key = reinterpret_cast<const unsigned char*>(password_.data());

    std::uint32_t word = 0;
    std::size_t j = 0;
    // Key bytes are used in a cycle, four per subkey, most significant first. With n = 5, P[0]
    // takes bytes 0,1,2,3 and P[1] takes bytes 4,0,1,2.
    for (std::uint32_t& p : P_) {
        word = 0;
        for (int b = 0; b < 4; ++b) {
            word = (word << 8) | key[j];
            j = (j + 1 == n) ? 0 : j + 1;
        }
        p ^= word;
    }

    // k points at P_ and S_ themselves, so each encipherment below already uses the entries
    // replaced before it. That gives 9 calls for P and 128 for each box, 521 in all.
    const Keys k{P_, S_[0], S_[1], S_[2], S_[3]};
    // Starts from the all-zero block; each call enciphers the previous output.
    std::uint32_t lr[2] = {0, 0};
    for (int i = 0; i < 18; i += 2) {
        encipher(k, lr[0], lr[1]);
        P_[i] = lr[0];
        P_[i + 1] = lr[1];
    }
    for (auto& box : S_) {
        for (int i = 0; i < 256; i += 2) {
            encipher(k, lr[0], lr[1]);
            box[i] = lr[0];
            box[i + 1] = lr[1];
        }
    }
    wipe(&word, sizeof word);
    wipe(lr, sizeof lr);
}

void TMyBlowfish::BF_En(bWord* left, bWord* right) const {
    encipher(Keys{P_, S_[0], S_[1], S_[2], S_[3]}, left->w, right->w);
}

void TMyBlowfish::BF_De(bWord* left, bWord* right) const {
    decipher(Keys{P_, S_[0], S_[1], S_[2], S_[3]}, left->w, right->w);
}

// A count of 0 passes the check and returns kDone without touching anything.
std::uint8_t TMyBlowfish::Encrypt_Bin(void* buffer, std::size_t count) const {
    if (count % 8 != 0) return kNotMultipleOfBlock;
    processBlocks<true>(Keys{P_, S_[0], S_[1], S_[2], S_[3]}, static_cast<unsigned char*>(buffer), count);
    return kDone;
}

std::uint8_t TMyBlowfish::Decrypt_Bin(void* buffer, std::size_t count) const {
    if (count % 8 != 0) return kNotMultipleOfBlock;
    processBlocks<false>(Keys{P_, S_[0], S_[1], S_[2], S_[3]}, static_cast<unsigned char*>(buffer), count);
    return kDone;
}

// For example, 21 bytes become 16, and a deciphered last byte of 5 leaves 11. A last byte of 8 or
// more drops the whole final block.
bool TMyBlowfish::Decrypt_Container(std::vector<unsigned char>& bytes) const {
    bytes.resize(bytes.size() / 8 * 8);
    if (bytes.empty()) return false;
    Decrypt_Bin(bytes.data(), bytes.size());
    bytes.resize(bytes.size() - containerPadLength(bytes.back()));
    return true;
}

void TMyBlowfish::ProgressChange(std::int64_t total) {
    if (OnProgressChange) {
        std::int64_t copy = total;
        OnProgressChange(this, copy);
    }
}

} // namespace tarnwick
