// Paths made on the Unix side (build-time fixtures, the test's own folders) as a program under
// Wine names them: Wine's Z: drive is the Unix root.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::test_support {

inline std::string wineDrivePath(std::string_view unixPath) {
    std::string path = "Z:" + std::string(unixPath);
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

} // namespace tarnwick::test_support
