// Helpers shared by the cipher tests: hex blocks, byte strings, files in a private temp folder.
#pragma once

#include "cipher/myblowfish.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tarnwick::cipher_test {

using Bytes = std::vector<unsigned char>;

// Reads two hex digits per byte; a lone last digit is dropped.
inline Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Upper-case digits, high nibble first, match the form of the vector strings, so results compare
// as text.
inline std::string toHex(const Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The same seed always gives the same bytes, so a failing case repeats. Each byte is the low 8
// bits of one draw.
inline Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<unsigned char>(gen());
    return out;
}

// A keyed instance without an owner; unique_ptr because components cannot be copied.
inline std::unique_ptr<TMyBlowfish> keyed(const std::string& password) {
    auto bf = std::make_unique<TMyBlowfish>(nullptr);
    bf->Setpassword(password);
    return bf;
}

// Takes the data by value and enciphers the copy in place. If the status is not kDone, the failure
// is recorded but the copy is still returned.
inline Bytes encrypted(const TMyBlowfish& bf, Bytes data) {
    EXPECT_EQ(bf.Encrypt_Bin(data.data(), data.size()), TMyBlowfish::kDone);
    return data;
}

inline Bytes decrypted(const TMyBlowfish& bf, Bytes data) {
    EXPECT_EQ(bf.Decrypt_Bin(data.data(), data.size()), TMyBlowfish::kDone);
    return data;
}

// A fresh folder under the system temp folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    // Each test gets a new folder. Resetting the optional in TearDown deletes it with its contents
    // before the next test starts.
    void SetUp() override { folder_.emplace("tarnwick-cipher"); }
    void TearDown() override { folder_.reset(); }

    // Valid only between SetUp and TearDown, while folder_ holds a value.
    std::string path(const std::string& name) const { return (folder_->path() / name).string(); }

    static void writeFile(const std::string& p, const Bytes& data) {
        // ASSERT_TRUE in a void helper returns only from the helper; the calling test carries on
        // after the failure.
        ASSERT_TRUE(test_support::writeFile(p,
                                            std::string_view(reinterpret_cast<const char*>(data.data()), data.size())))
            << p;
    }

    static Bytes readFile(const std::string& p) {
        // test_support::readFile gives an empty string both for a missing file and for an empty
        // one. The open check tells the two apart.
        EXPECT_TRUE(std::ifstream(p, std::ios::binary).good()) << p;
        const std::string bytes = test_support::readFile(p);
        return Bytes(bytes.begin(), bytes.end());
    }

    static bool exists(const std::string& p) {
        std::error_code ec;
        // symlink_status makes a dangling link count as present. Any error reads as absent.
        return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
    }

    std::optional<test_support::TScratchFolder> folder_;
};

} // namespace tarnwick::cipher_test
