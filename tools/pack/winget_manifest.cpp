/*
 * Holds the rules winget's schemas set for the manifest facts, and writes the manifest text from
 * those facts. Lengths are counted in code points read with nextCodePoint, not in bytes. Each
 * check returns a reason text, empty when the value passes, and wingetFactsProblems gathers these
 * per field. wingetManifestFiles does no checking of its own, so callers run the checks first. The
 * installer file takes its scope, elevation and return codes from wingetScopeOf and
 * wingetReturnCodes, and every text value goes through yamlString.
 */
#include "winget_manifest.h"

#include "counted.h"
#include "app/exit_codes.h"
#include "core/ascii_text.h"
#include "core/utf8.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <utility>

namespace tarnwick::pack {

namespace {

// What "\s" matches in the schema's patterns, beyond the control characters refused anyway.
bool isUnicodeSpace(char32_t c) {
    // Covers the plain blank, the no-break spaces and the other listed code points; tab and line
    // feed are not here because isControl already catches them.
    return c == U' ' || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Covers only the C0 controls below U+0020; DEL (U+007F) is not counted.
bool isControl(char32_t c) { return c < 0x20; }

// A character the identifier's and the version's patterns refuse, dots aside.
bool isRefusedInVersion(char32_t c) {
    // Spaces and dots are allowed in a version: "1.2 beta" passes.
    return isControl(c) || std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos;
}
// wingetIdentifierProblem splits at dots before calling this, so the dot test only matters for
// defaultWingetIdentifier, which drops dots.
bool isRefusedInIdentifierPart(char32_t c) { return c == U'.' || isUnicodeSpace(c) || isRefusedInVersion(c); }

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    // Counts the steps nextCodePoint takes to cross text, so "é" in UTF-8 counts as one character
    // although it is two bytes.
    for (std::size_t pos = 0; pos < text.size(); ++count) nextCodePoint(text, pos);
    return count;
}

std::string characterName(char32_t c) {
    char name[16];
    // Uses four hex digits at least. A colon gives "':' (U+003A)", while a tab gives only
    // "U+0009", since invisible characters are shown by number alone.
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    if (c < 0x20 || c == 0x7F || isUnicodeSpace(c)) return name;
    std::string out = "'";
    appendUtf8(out, c);
    return out + "' (" + name + ")";
}

// A character YAML wants escaped in a double-quoted scalar: controls, C1 controls (PyYAML and
// libyaml refuse them raw), the byte-order mark, and what YAML 1.1 readers take for line breaks.
bool needsYamlEscape(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF;
}

} // namespace

TWingetScope wingetScopeOf(TInstallScope scope) {
    switch (scope) {
    case TInstallScope::user:
        // A per-user setup asks for no elevation; run elevated it would still install for the
        // user who elevated, so winget is told nothing about elevation.
        return {"user", nullptr};
    // Any value other than user is treated as machine.
    case TInstallScope::machine:
    default:
        // The setup program's manifest asks for administrator rights: Windows prompts, and winget
        // need not start it elevated.
        return {"machine", "elevatesSelf"};
    }
}

// Built once on the first call and kept for the program's life, so callers can hold the returned
// reference.
const std::vector<TWingetReturnCode>& wingetReturnCodes() {
    // Only the exit codes that winget has a word for; the others (could not start, failed,
    // failed and undone) are failures that winget reports with the code itself.
    static const std::vector<TWingetReturnCode> codes = {
        {ecCancelled, "cancelledByUser"},
        {ecBadCommandLine, "invalidParameter"},
        {ecNewerInstalled, "downgrade"},
        {ecFilesInUse, "fileInUse"},
    };
    return codes;
}

std::string yamlString(std::string_view text) {
    // The first pass decides the quoting: any character that needs an escape sends the whole text
    // to double quotes.
    bool plainEnough = true;
    for (std::size_t pos = 0; pos < text.size() && plainEnough;)
        if (needsYamlEscape(nextCodePoint(text, pos))) plainEnough = false;
    if (plainEnough) {
        std::string out = "'";
        // Single quotes in YAML have no escapes, so a quote is written twice ("it's" becomes
        // 'it''s') and every other byte is copied as it is.
        for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    }
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = nextCodePoint(text, pos);
        // A double quote or a backslash gets a backslash in front, and newline and tab get their
        // short escapes.
        if (c == U'"' || c == U'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\t') {
            out += "\\t";
        } else if (needsYamlEscape(c)) {
            char escape[12];
            std::snprintf(escape, sizeof escape, c < 0x100 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else {
            appendUtf8(out, c);
        }
    }
    return out + "\"";
}

std::string wingetIdentifierProblem(std::string_view id) {
    // The whole identifier, dots included, is measured before it is split.
    if (characterCount(id) > 128) return "longer than 128 characters";
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Splits at every dot: "Acme.Tools" gives two parts, "Acme..Tools" gives three with an empty
    // middle, and "Acme." ends with an empty part.
    for (std::size_t dot; (dot = id.find('.', start)) != std::string_view::npos; start = dot + 1)
        parts.push_back(id.substr(start, dot - start));
    parts.push_back(id.substr(start));
    // A name without any dot is a single part and is refused here.
    if (parts.size() < 2 || parts.size() > 8) return "not two to eight parts joined by dots (Publisher.Product)";
    for (std::string_view part : parts) {
        const std::size_t length = characterCount(part);
        if (length == 0) return "an empty part between dots";
        // Part lengths count code points, as the 128 limit does.
        if (length > 32) return "the part '" + std::string(part) + "' is longer than 32 characters";
        for (std::size_t pos = 0; pos < part.size();) {
            const char32_t c = nextCodePoint(part, pos);
            if (isRefusedInIdentifierPart(c)) return "the character " + characterName(c) + " is not allowed";
        }
    }
    return {};
}

std::string defaultWingetIdentifier(std::string_view publisher, std::string_view product) {
    const auto clean = [](std::string_view text) {
        std::string out;
        for (std::size_t pos = 0; pos < text.size();) {
            const char32_t c = nextCodePoint(text, pos);
            // Refused characters are dropped, not replaced, so "Big Tool" gives "BigTool"; the
            // result is not checked here.
            if (!isRefusedInIdentifierPart(c)) appendUtf8(out, c);
        }
        return out;
    };
    return clean(publisher) + "." + clean(product);
}

std::string wingetVersionProblem(std::string_view version) {
    if (version.empty()) return "empty";
    // After the length check, only controls and \/:*?"<>| are refused; dots and spaces pass.
    if (characterCount(version) > 128) return "longer than 128 characters";
    for (std::size_t pos = 0; pos < version.size();) {
        const char32_t c = nextCodePoint(version, pos);
        if (isRefusedInVersion(c)) return "the character " + characterName(c) + " is not allowed";
    }
    return {};
}

bool isWingetUrl(std::string_view url) {
    const auto startsWithIgnoringCase = [&](std::string_view prefix) {
        return url.size() > prefix.size() && asciiStartsWithIgnoringCase(url, prefix);
    };
    // A carriage return or line feed anywhere in the address makes it invalid.
    return (startsWithIgnoringCase("http://") || startsWithIgnoringCase("https://")) && characterCount(url) <= 2048 &&
           url.find_first_of("\r\n") == std::string_view::npos;
}

std::vector<std::string> wingetFactsProblems(const TWingetFacts& f) {
    std::vector<std::string> problems;
    const auto check = [&](const char* field, const std::string& problem) {
        if (!problem.empty()) problems.push_back(std::string(field) + ": " + problem);
    };
    // Both ends of the range are included: a Publisher of 1 character is refused, while one of 2
    // to 256 characters is taken.
    const auto length = [&](const char* field, const std::string& text, std::size_t least, std::size_t most) {
        const std::size_t n = characterCount(text);
        if (n < least || n > most)
            check(field, "'" + text + "' has " + counted(n, "character") + "; winget takes " + std::to_string(least) +
                             " to " + std::to_string(most));
    };
    check("PackageIdentifier", wingetIdentifierProblem(f.packageIdentifier).empty()
                                   ? std::string()
                                   : "'" + f.packageIdentifier + "': " + wingetIdentifierProblem(f.packageIdentifier));
    check("PackageVersion", wingetVersionProblem(f.packageVersion).empty()
                                ? std::string()
                                : "'" + f.packageVersion + "': " + wingetVersionProblem(f.packageVersion));
    length("PackageName", f.productName, 2, 256);
    length("Publisher", f.publisher, 2, 256);
    length("ProductCode", f.productCode, 1, 255);
    length("License", f.license, 3, 512);
    length("ShortDescription", f.shortDescription, 3, 256);
    if (!isWingetUrl(f.installerUrl))
        check("InstallerUrl", "'" + f.installerUrl + "' is not an http:// or https:// address");
    // The optional addresses are checked only when present; an empty one is left out of the file.
    for (const auto& [field, url] :
         {std::pair{"PublisherUrl", &f.publisherUrl}, std::pair{"PublisherSupportUrl", &f.supportUrl}})
        if (!url->empty() && !isWingetUrl(*url)) check(field, "'" + *url + "' is not an http:// or https:// address");
    // Exactly 64 characters, with no prefix or spaces, and hex digits in either letter case.
    const bool hexDigest = f.installerSha256.size() == 64 &&
                           f.installerSha256.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
    if (!hexDigest) check("InstallerSha256", "'" + f.installerSha256 + "' is not 64 hex digits");
    return problems;
}

std::vector<TWingetFile> wingetManifestFiles(const TWingetFacts& f, std::string_view generator) {
    const std::string id = f.packageIdentifier;
    // Each file starts with the generator comment, the schema line for its type, and the
    // identifier and version, and ends with its type and the manifest version.
    const auto header = [&](std::ostringstream& out, const char* type) {
        out << "# Created with " << generator << "\n# yaml-language-server: $schema=https://aka.ms/winget-manifest."
            << type << '.' << kWingetManifestVersion << ".schema.json\n\n"
            << "PackageIdentifier: " << yamlString(id) << '\n'
            << "PackageVersion: " << yamlString(f.packageVersion) << '\n';
    };
    const auto footer = [&](std::ostringstream& out, const char* type) {
        out << "ManifestType: " << type << "\nManifestVersion: " << kWingetManifestVersion << '\n';
    };

    std::ostringstream version;
    header(version, "version");
    version << "DefaultLocale: " << kWingetLocale << '\n';
    footer(version, "version");

    // Setup's switches: /S is unattended with a progress window, /D= takes the rest of the line
    // (winget puts InstallLocation last), and a log path may hold blanks, so it is quoted.
    const TWingetScope scope = wingetScopeOf(f.scope);
    std::ostringstream installer;
    header(installer, "installer");
    installer << "InstallerType: exe\n"
              << "Scope: " << scope.scope << '\n'
              << "InstallModes:\n- interactive\n- silent\n- silentWithProgress\n"
              << "InstallerSwitches:\n"
              << "  Silent: /S\n"
              << "  SilentWithProgress: /S\n"
              << "  InstallLocation: /D=<INSTALLPATH>\n"
              << "  Log: " << yamlString("/LOG=\"<LOGPATH>\"") << '\n'
              << "ExpectedReturnCodes:\n";
    // One entry per code in wingetReturnCodes: setup's exit code and winget's word for it.
    for (const TWingetReturnCode& code : wingetReturnCodes())
        installer << "- InstallerReturnCode: " << code.exitCode << "\n  ReturnResponse: " << code.response << '\n';
    installer << "UpgradeBehavior: install\n";
    // Left out for the user scope, whose elevation is nullptr.
    if (scope.elevation != nullptr) installer << "ElevationRequirement: " << scope.elevation << '\n';
    // The ProductCode and the Apps and Features entry repeat the uninstall entry's key name,
    // display name, publisher and version as factsOf read them.
    installer << "ProductCode: " << yamlString(f.productCode) << '\n'
              << "AppsAndFeaturesEntries:\n"
              << "- DisplayName: " << yamlString(f.productName) << '\n'
              << "  Publisher: " << yamlString(f.publisher) << '\n'
              << "  DisplayVersion: " << yamlString(f.packageVersion) << '\n'
              << "  ProductCode: " << yamlString(f.productCode) << '\n'
              << "Installers:\n"
              << "- Architecture: " << f.architecture << '\n'
              << "  InstallerUrl: " << yamlString(f.installerUrl) << '\n'
              << "  InstallerSha256: " << yamlString(f.installerSha256) << '\n';
    footer(installer, "installer");

    std::ostringstream locale;
    header(locale, "defaultLocale");
    locale << "PackageLocale: " << kWingetLocale << '\n' << "Publisher: " << yamlString(f.publisher) << '\n';
    if (!f.publisherUrl.empty()) locale << "PublisherUrl: " << yamlString(f.publisherUrl) << '\n';
    if (!f.supportUrl.empty()) locale << "PublisherSupportUrl: " << yamlString(f.supportUrl) << '\n';
    locale << "PackageName: " << yamlString(f.productName) << '\n'
           << "License: " << yamlString(f.license) << '\n'
           << "ShortDescription: " << yamlString(f.shortDescription) << '\n';
    footer(locale, "defaultLocale");

    // The file names are built from the identifier, which wingetIdentifierProblem keeps free of
    // \/:*?"<>| and control characters.
    return {{id + ".yaml", version.str()},
            {id + ".installer.yaml", installer.str()},
            {id + ".locale." + std::string(kWingetLocale) + ".yaml", locale.str()}};
}

} // namespace tarnwick::pack
