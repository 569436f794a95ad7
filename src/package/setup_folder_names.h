// The names setup, the uninstaller, the one-file launcher and the packager agree on: the files of
// a setup folder, the numbered items of its data archive, and what setup makes in its private
// temporary folder. Declared here once; nothing else spells them.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The setup folder as it is shipped, and the product's folder once installed.
inline constexpr const char* kSetupProgramName = "setup.exe";
inline constexpr const char* kPackageFileName = "_setup.pkg"; // also the uninstaller's copy of the package
inline constexpr const char* kDataFileName = "_setup.dat";
inline constexpr const char* kReadmeFileName = "readme.txt";
inline constexpr const char* kUninstallerName = "uninst.exe"; // setup.exe, copied into the product's folder

// The private temporary folder: this prefix and a number from 0 to 32767, under the system's
// temporary folder. What setup makes in it follows its path (which ends in a backslash).
inline constexpr const char* kTemporaryFolderPrefix = "TarnwickInstaller.";
// Setup reads its package and data where they lie; these names are what earlier versions left in
// the folder (a killed run's folder is cleared of them), and the first also marks a running setup's
// folder: it holds it open, empty, without sharing.
inline constexpr const char* kPackageCopyName = "_setup";           // the package, copied to be deciphered
inline constexpr const char* kDecipheredPackageName = "_setupDEC";  // ... and deciphered; the in-use mark
inline constexpr const char* kDecipheredDataName = "_setup_datDEC"; // the data archive, deciphered

// The data archive's items are named by their number: "1.twi", "2.twi", ...; setup extracts them
// into folders of a hundred, "items0" (1 to 100), "items1", ...
inline constexpr const char* kItemFolderPrefix = "items";
inline constexpr std::string_view kItemExtension = ".twi";

inline std::string itemName(std::int32_t number) { return std::to_string(number) + std::string(kItemExtension); }

// The number an item name stands for ("12.twi" -> 12): digits without a leading zero, at least 1
// and at most max; nothing for another name.
inline std::optional<std::int32_t> itemNumberOf(std::string_view name, std::int32_t max = INT32_MAX) {
    if (!name.ends_with(kItemExtension)) return std::nullopt;
    const std::string_view digits = name.substr(0, name.size() - kItemExtension.size());
    if (digits.empty() || digits[0] == '0') return std::nullopt;
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size() || number < 1 || number > max) return std::nullopt;
    return number;
}

} // namespace tarnwick
