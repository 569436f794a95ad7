// The name of the one-file setup that `build --single-file` writes: chosen with --output-name, or
// made from the product's name and version. A name with blanks is awkward on a command line and in
// a download address, so the made name has none.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::pack {

// "<name>-<version>-setup.exe", or "<name>-setup.exe" for a package without a version. The texts
// are UTF-8; a run of blanks becomes one '-', a character Windows refuses in a file name '_'.
std::string defaultSingleFileName(std::string_view productName, std::string_view version);

// Why name (UTF-8, from --output-name) cannot name the one-file setup, or nothing when it can: a
// plain Windows file name ending in ".exe".
std::optional<std::string> singleFileNameFault(const std::string& name);

// True for a name that a one-file setup may have, so a file by that name in an output folder may
// be an earlier build's (what it holds decides; see output_folder.h).
bool hasProgramExtension(const std::string& name);

// The path of the UTF-8 file name in folder, the same on every system.
std::filesystem::path pathOfUtf8Name(const std::filesystem::path& folder, const std::string& name);

// path as UTF-8, as the archive component takes paths on every system (a narrow path is in the
// ANSI code page on Windows).
std::string utf8PathOf(const std::filesystem::path& path);

} // namespace tarnwick::pack
