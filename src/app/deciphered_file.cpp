/*
 * Opens an enciphered file, retrying when opening it is refused, and reads it whole through a
 * deciphering stream into the caller's vector. The open, the wrapping stream and the read run in
 * that order inside the single call.
 */
#include "app/deciphered_file.h"

#include "app/setup_log.h"
#include "engine/transient_retry.h"
#include "package/deciphering_stream.h"
#include "zip/zaexcept.h"
#include "zip/zastream.h"

#include <memory>

namespace tarnwick {

bool readDecipheredFile(const std::string& path, const TMyBlowfish& cipher, std::vector<unsigned char>& bytes) {
    bytes.clear();
    std::unique_ptr<TZAFileStream> file;
    // The attempt reports an open refusal (EFOpenError) as false, which retryTransient treats as
    // not yet done. Other exceptions pass out of the call. Lines it reports go to the setup log.
    retryTransient(
        [&] {
            try {
                file = std::make_unique<TZAFileStream>(path, 0x20); // read, others may read too
                return true;
            } catch (const EFOpenError&) {
                return false;
            }
        },
        "opening " + path, [](const std::string& line) { SetupLog().Write(line); });
    // Every attempt failed: bytes were cleared at the start, so the caller gets false and an empty
    // vector.
    if (!file) return false;
    TDecipheringStream plain(std::move(file), cipher);
    bytes.resize(static_cast<std::size_t>(plain.GetSize()));
    // Read returns the count it delivered. The second resize trims the vector to that count, so a
    // short read keeps only real bytes.
    bytes.resize(plain.Read(bytes.data(), bytes.size()));
    return true;
}

} // namespace tarnwick
