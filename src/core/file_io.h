// Opening and removing files by a path in the program's text, for the portable parts that use
// the C library's files (the cipher's container). The C library would read a narrow path in the
// machine's ANSI code page on Windows; these take the wide road there.
#pragma once

#include <cstdio>
#include <string>

namespace tarnwick {

std::FILE* openFile(const std::string& path, const char* mode);
bool removeFile(const std::string& path);

} // namespace tarnwick
