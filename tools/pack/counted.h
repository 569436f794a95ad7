// A count with its noun in the right number, for what the packager prints: "1 shortcut",
// "2 shortcuts", "0 items". Every noun it is used with takes a plain "s".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::pack {

inline std::string counted(std::uint64_t n, std::string_view singular) {
    std::string text = std::to_string(n);
    text += ' ';
    text += singular;
    if (n != 1) text += 's';
    return text;
}

} // namespace tarnwick::pack
