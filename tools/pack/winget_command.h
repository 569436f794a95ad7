// `tarnwick-pack winget TARGET --url URL [--id Publisher.Product] [-o FOLDER]`: the winget
// manifest (winget_manifest.h) for a one-file setup built before. TARGET is the one-file setup or
// the folder `build --single-file` wrote. winget downloads and runs one file, so a setup folder
// of three files is refused with the way to make its one-file setup.
// Exit codes as the packager's: 0 written, 1 a fault in the setup, 2 wrong usage.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace tarnwick::pack {

struct TWingetOptions {
    std::filesystem::path target;
    std::string url;        // where the one-file setup will be downloaded from
    std::string identifier; // empty: Publisher.Product from the package
    std::filesystem::path output = ".";
    std::string license;                     // empty: a placeholder the publisher must edit
    std::string description;                 // empty: likewise
    std::string generator = "tarnwick-pack"; // named in the files' first line
};

int writeWingetManifest(const TWingetOptions& options, std::ostream& out, std::ostream& err);

} // namespace tarnwick::pack
