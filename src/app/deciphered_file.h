// An enciphered container read whole into memory, deciphered where it lies. Setup's package and
// the installed copy of it are small; deciphering them into the temporary folder instead would
// write them twice, and on a full temporary drive a package that could not be written there would
// pass for a damaged one.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

class TMyBlowfish;

// The container's plain bytes in bytes. False, with bytes empty, when the file cannot be opened
// (a scanner holding it is waited out first; the last error is left in GetLastError). A read that
// ends early leaves the bytes read so far: a package cut short tells itself by its records.
bool readDecipheredFile(const std::string& path, const TMyBlowfish& cipher, std::vector<unsigned char>& bytes);

} // namespace tarnwick
