/*
 * On POSIX systems the path's UTF-8 bytes go to the C library unchanged.
 */
#include "core/file_io.h"

namespace tarnwick {

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool removeFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

} // namespace tarnwick
