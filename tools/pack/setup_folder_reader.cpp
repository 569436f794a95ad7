/*
 * Reads a build's outputs back: a package file, enciphered or already plain, parsed into a
 * TLoadedPackage with notes on its signature and length, and the data file deciphered into a
 * temporary file owned by TDecipheredArchive. Both decipher with the cipher's default password.
 */
#include "setup_folder_reader.h"

#include "cipher/myblowfish.h"
#include "cipher_sink.h"
#include "core/byte_source.h"
#include "package/package_reader.h"
#include "zip/os/os.h"

#include <charconv>
#include <fstream>
#include <iterator>


namespace tarnwick::pack {

namespace fs = std::filesystem;

TLoadedPackage loadPackageFile(const fs::path& path) {
    TLoadedPackage out;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out.problem = "cannot read " + path.string();
        return out;
    }
    return loadPackageBytes(std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                                       std::istreambuf_iterator<char>()),
                            path.string());
}

// Bytes that already begin with the package signature are parsed as they are; anything else is
// deciphered in place first.
TLoadedPackage loadPackageBytes(std::vector<unsigned char> bytes, const std::string& name) {
    TLoadedPackage out;
    const bool plain =
        bytes.size() >= kPackageSignatureSize &&
        isPackageSignature(std::string_view(reinterpret_cast<const char*>(bytes.data()), kPackageSignatureSize));
    if (!plain) {
        TMyBlowfish cipher(nullptr);
        cipher.Setpassword(TMyBlowfish::kDefaultPassword);
        // Read exactly as setup reads it.
        if (!cipher.Decrypt_Container(bytes)) {
            out.problem = name + " is not an enciphered package: it is shorter than one cipher block";
            return out;
        }
    }
    TMemoryByteSource source(bytes);
    TPackageReader reader(source);
    // The signature is checked again after parsing, so bytes that deciphered into garbage are
    // reported through signatureOk rather than refused.
    out.package = readPackage(reader);
    out.signatureOk = isPackageSignature(out.package.header.signature);
    out.isShort = reader.IsShort();
    // Bytes after the last record read; left 0 when the counts ran past the end, since nothing
    // then follows.
    out.trailingBytes = reader.IsShort() ? 0 : bytes.size() - source.Position();
    return out;
}

TDecipheredArchive::TDecipheredArchive(const fs::path& dataFile) {
    std::error_code ec;
    if (!fs::is_regular_file(dataFile, ec)) {
        problem_ = dataFile.string() + " does not exist";
        return;
    }
    // The process id in the name keeps concurrent runs from sharing one temporary file.
    const fs::path target =
        fs::temp_directory_path(ec) / ("tarnwick-pack-" + std::to_string(zaos::processId()) + "-data.zip");
    TMyBlowfish cipher(nullptr);
    cipher.Setpassword(TMyBlowfish::kDefaultPassword);
    if (cipher.Decrypt_File(dataFile.string().c_str(), target.string().c_str()) != TMyBlowfish::kDone) {
        problem_ = "cannot decipher " + dataFile.string() + " into " + target.string();
        fs::remove(target, ec);
        return;
    }
    // path_ is set only on success, so the destructor removes only a file this object made.
    path_ = target;
}

TDecipheredArchive::~TDecipheredArchive() {
    std::error_code ec;
    if (!path_.empty()) fs::remove(path_, ec);
}

} // namespace tarnwick::pack
