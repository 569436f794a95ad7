// `tarnwick-pack init [DIR]`: a commented starter manifest, DIR/tarnwick.toml, that builds as it
// stands: the product named after the folder, its files installed under [INSTALLDIR], and the one
// program found there as the main program. The files are DIR's own when a program sits at its top;
// otherwise those of the one folder that holds the programs nearest the top (a manifest beside a
// build's output, build/release/), installed straight into [INSTALLDIR]. The setup folders and
// one-file setups of earlier builds are not taken for the product's programs.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarnwick::pack {

int writeStarterManifest(const std::filesystem::path& dir, bool force, std::ostream& out, std::ostream& err);

struct TStarterLayout {
    std::string source = ".";          // the folder to pack, relative to the manifest, with '/'
    std::vector<std::string> programs; // the main program's candidates, relative to source
};

// Where the product lies among the programs (.exe, relative paths with '/') found below DIR.
TStarterLayout starterLayout(std::vector<std::string> programs);

// The manifest text for a folder named folderName.
std::string starterManifest(const std::string& folderName, const TStarterLayout& layout);

} // namespace tarnwick::pack
