// What Windows accepts as a file or folder name.
#pragma once

#include "package/placeholders.h" // kPlaceholders, which the packager checks names against

#include <optional>
#include <string>

namespace tarnwick::pack {

// Why name cannot be a Windows file name, or nothing when it can.
std::optional<std::string> windowsNameFault(const std::string& name);

} // namespace tarnwick::pack
