/*
 * Both path and mode are widened from UTF-8 and passed to the C runtime's wide calls.
 */
#include "core/file_io.h"

#include "win32/wide_text.h"

namespace tarnwick {

std::FILE* openFile(const std::string& path, const char* mode) {
    return _wfopen(win32::wide(path).c_str(), win32::wide(mode).c_str());
}

bool removeFile(const std::string& path) { return _wremove(win32::wide(path).c_str()) == 0; }

} // namespace tarnwick
