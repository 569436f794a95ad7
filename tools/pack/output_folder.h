// Which folder a build may write. A build publishes a whole new folder in the output's place, so
// whatever the output held before is gone: only an earlier build's output may be replaced, and
// never a folder that holds the manifest or the product's own files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::pack {

// Empty when output may receive a build: it does not exist, is an empty folder, or holds exactly
// what an earlier build wrote (a setup folder, or one single-file setup). Otherwise why not, naming
// the folder and its first foreign entry in name order. inputs are the manifest and every source
// file and folder the build reads; output and inputs are absolute.
std::string outputFolderProblem(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs);

// True when folder holds what one build of a setup folder writes and nothing else: setup.exe,
// _setup.pkg, _setup.dat, and readme.txt and the picture its package names when there are.
bool isEarlierSetupFolder(const std::filesystem::path& folder);

// True when file is a one-file setup: a program with a setup folder appended as an archive.
bool isSingleFileSetup(const std::filesystem::path& file);

} // namespace tarnwick::pack
