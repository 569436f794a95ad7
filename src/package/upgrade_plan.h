// Installing a version over another: how two versions compare, and what the installed version
// made that the new one no longer makes. Both packages are read whole; the plan is made before any
// change, and the installation removes what it lists only after the new version's own files are in
// place, as part of the same transaction.
#pragma once

#include "package/package_layout.h"
#include "package/placeholders.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Dotted versions as package managers compare them: part by part, numbers as numbers (1.10 after
// 1.9), a missing part counting as 0 (1.2 == 1.2.0); a part that is not a number is compared as
// text after the numbers. Negative: a before b; 0: the same; positive: a after b.
int compareVersions(std::string_view a, std::string_view b);

// The version a package declares: its uninstall entry's DisplayVersion record, or empty.
std::string packageVersion(const TPackage& package);

// What the installed version has and the new one has not, as the installed version's records
// expand in its own folders. Compared ignoring letter case, as Windows names are: a file renamed
// only in case is the same file (2.0 writes it over 1.0's). Files and folders are listed in the
// order they are to be removed (folders deepest first); values as the installed package names
// them, keys that only the installed version created, emptied ones first.
struct TUpgradeRemovals {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<TRegistryRecord> values;
    std::vector<TRegistryRecord> keys;
    std::vector<std::string> shortcutNames; // extra shortcuts of the program folder (without ".lnk")
};

TUpgradeRemovals planUpgradeRemovals(const TPackage& installed, const TPlaceholderFolders& installedFolders,
                                     const TPackage& offered, const TPlaceholderFolders& offeredFolders);

} // namespace tarnwick
