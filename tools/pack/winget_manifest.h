// The winget package manager's multi-file manifest for a one-file setup: the version, installer
// and default-locale files of manifest version 1.10.0, written as UTF-8 YAML from facts read off
// the built setup (winget_command.h). What our setup program promises winget lives here: its
// switches, its exit codes and what each scope means for elevation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::pack {

inline constexpr std::string_view kWingetManifestVersion = "1.10.0";
inline constexpr std::string_view kWingetLocale = "en-US";

// Where a product installs. Every package today installs for the whole machine.
enum class TInstallScope { machine, user };

// How winget is told about a scope: its Scope word, and its ElevationRequirement (nullptr: left out).
struct TWingetScope {
    const char* scope;
    const char* elevation;
};
TWingetScope wingetScopeOf(TInstallScope scope);

// An exit code of setup.exe and the winget return response that means the same.
struct TWingetReturnCode {
    int exitCode;
    const char* response;
};
const std::vector<TWingetReturnCode>& wingetReturnCodes();

// Texts are UTF-8. Empty optional ones (the URLs) are left out.
struct TWingetFacts {
    std::string packageIdentifier;
    std::string packageVersion; // the uninstall entry's DisplayVersion
    std::string productName;    // the uninstall entry's DisplayName and the package's name
    std::string publisher;      // the uninstall entry's Publisher
    std::string productCode;    // the uninstall entry's key name
    std::string architecture;   // "x64" or "x86"
    TInstallScope scope = TInstallScope::machine;
    std::string installerUrl;
    std::string installerSha256; // 64 hex digits
    std::string license;
    std::string shortDescription;
    std::string publisherUrl;
    std::string supportUrl;
};

// Required texts the package does not know; the publisher replaces them before submitting.
inline constexpr std::string_view kLicensePlaceholder = "EDIT ME: the licence (or use --license)";
inline constexpr std::string_view kDescriptionPlaceholder = "EDIT ME: one line on the product (or use --description)";

struct TWingetFile {
    std::string name; // <identifier>.yaml, <identifier>.installer.yaml, <identifier>.locale.<locale>.yaml
    std::string text;
};

// Each fact winget would refuse, as "Field: what is wrong"; empty when the schemas take them all.
std::vector<std::string> wingetFactsProblems(const TWingetFacts& facts);

// The three files, in the order version, installer, default locale. generator names the program
// in each file's first comment line.
std::vector<TWingetFile> wingetManifestFiles(const TWingetFacts& facts, std::string_view generator);

// Why winget would refuse id as a PackageIdentifier (two to eight parts joined by dots, each 1-32
// characters without blanks or \/:*?"<>|, at most 128 characters), or empty when it takes it.
std::string wingetIdentifierProblem(std::string_view id);

// "Publisher.Product": each part with the dots, blanks and characters winget refuses removed.
std::string defaultWingetIdentifier(std::string_view publisher, std::string_view product);

// Why winget would refuse version as a PackageVersion, or empty.
std::string wingetVersionProblem(std::string_view version);

// An http:// or https:// address of at most 2048 characters, as winget's URLs must be.
bool isWingetUrl(std::string_view url);

// A YAML scalar for text: single-quoted when no character needs an escape, else double-quoted.
std::string yamlString(std::string_view text);

} // namespace tarnwick::pack
