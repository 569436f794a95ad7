/*
 * Turns a built one-file setup into winget's manifest files. writeWingetManifest checks the
 * command line first. findOneFileSetup then locates the setup from a file or a folder and reads it
 * whole, and factsOf opens the package appended to it, takes the scope and version from its
 * uninstall entry and the architecture from the program file, and checks every fact against
 * winget's rules. Only after that is the output folder created and the files from
 * wingetManifestFiles written. Every fault past the usage check travels as an EWingetFault to
 * writeWingetManifest, which prints it and returns 1; usage problems return 2 and success returns
 * 0.
 */
#include "winget_command.h"

#include "core/ascii_text.h"
#include "package/registry_names.h"
#include "package/registry_roots.h"
#include "package/setup_folder_names.h"
#include "setup_folder_reader.h"
#include "sha256.h"
#include "stubs.h"
#include "winget_manifest.h"
#include "zip/zastream.h"
#include "zip/ziparchiver.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <vector>

namespace tarnwick::pack {

namespace fs = std::filesystem;

namespace {

// Thrown for any fault in the target, its package or the writing; the message is printed as it
// stands, after the program name.
struct EWingetFault {
    std::string message;
};

// Gives the file's bytes unchanged (binary mode), or nothing when the file cannot be opened or a
// read fails part way; an empty file gives an empty string.
std::optional<std::string> readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The package inside a one-file setup (the launcher with a setup folder appended as an archive),
// or nothing when the bytes are not one. Read from memory: the archive component takes file
// names in the ANSI code page, and the one-file setup's name may hold any character.
std::optional<std::string> packageInsideOneFileSetup(const std::string& fileBytes) {
    // Any exception from opening or extracting, such as bytes with no archive in them, means "not
    // a one-file setup" rather than a fault.
    try {
        TReadOnlyMemoryStream stream(fileBytes.data(), fileBytes.size());
        TZipArchiver archiver(nullptr);
        archiver.OpenArchive(&stream, false);
        std::string package;
        archiver.ExtractToString(kPackageFileName, package);
        archiver.CloseArchive();
        return package;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A one-file setup found: its path, its bytes and the package inside.
struct TOneFileSetup {
    fs::path path;
    std::string bytes;
    std::string package;
};

// An unreadable file is a fault that stops the whole search, while a readable file with no package
// inside gives nothing, so a folder scan passes over it.
std::optional<TOneFileSetup> readOneFileSetup(const fs::path& path) {
    std::optional<std::string> bytes = readWholeFile(path);
    if (!bytes) throw EWingetFault{"cannot read " + path.string()};
    std::optional<std::string> package = packageInsideOneFileSetup(*bytes);
    if (!package) return std::nullopt;
    // The whole file's bytes are kept because the manifest's SHA-256 is taken over exactly the
    // file winget downloads.
    return TOneFileSetup{path, std::move(*bytes), std::move(*package)};
}

const char* const kHowToMakeOne = "winget downloads and runs one file: build the one-file setup with\n"
                                  "  tarnwick-pack build MANIFEST -o FOLDER --single-file\n"
                                  "and give that folder or the file in it";

// The one-file setup that target names or holds.
TOneFileSetup findOneFileSetup(const fs::path& target) {
    // With an error_code, fs::exists returns false when the test itself fails, so an unreadable
    // path is reported as missing.
    std::error_code ec;
    if (!fs::exists(target, ec)) throw EWingetFault{"no such file or folder: " + target.string()};
    // A path that is not a folder must itself be the one-file setup; no extension is checked in
    // this case.
    if (!fs::is_directory(target, ec)) {
        std::optional<TOneFileSetup> setup = readOneFileSetup(target);
        if (!setup)
            throw EWingetFault{target.string() + " is not a one-file setup (no setup folder appended to it).\n" +
                               kHowToMakeOne};
        return std::move(*setup);
    }
    std::vector<TOneFileSetup> found;
    // Only regular files ending in .exe, in any letter case, are opened, and each one is read
    // whole; subfolders are not searched.
    for (const fs::directory_entry& entry : fs::directory_iterator(target, ec)) {
        if (!entry.is_regular_file(ec) || !asciiEqualIgnoringCase(entry.path().extension().string(), ".exe")) continue;
        if (std::optional<TOneFileSetup> setup = readOneFileSetup(entry.path())) found.push_back(std::move(*setup));
    }
    // A folder that could not be opened leaves the loop empty with ec set, so this reports the
    // listing fault instead of "holds no one-file setup".
    if (ec) throw EWingetFault{"cannot list " + target.string() + ": " + ec.message()};
    if (found.size() == 1) return std::move(found.front());
    if (found.size() > 1) {
        std::vector<std::string> names;
        for (const TOneFileSetup& setup : found) names.push_back(setup.path.string());
        // Sorted so that the message does not depend on the order in which the folder lists its
        // entries.
        std::sort(names.begin(), names.end());
        std::string list;
        for (const std::string& name : names) list += "\n  " + name;
        throw EWingetFault{target.string() + " holds more than one one-file setup; give the one to publish:" + list};
    }
    // When there is no one-file setup but a package file is present, the target is a plain setup
    // folder, so the message says how to build the one-file form.
    if (fs::is_regular_file(target / kPackageFileName, ec))
        throw EWingetFault{target.string() + " is a setup folder (" + kSetupProgramName + ", " + kPackageFileName +
                           ", " + kDataFileName + "), not a one-file setup.\n" + kHowToMakeOne};
    throw EWingetFault{target.string() + " holds no one-file setup.\n" + kHowToMakeOne};
}

// The uninstall entry setup writes for the package: where it goes says the scope (the one place
// the scope is read; wingetScopeOf says what it means to winget), its values give winget what it
// matches an installed product by. Setup names the key after the product.
struct TUninstallEntry {
    TInstallScope scope = TInstallScope::machine;
    // Always the product name, because setup names the key after the product; it becomes the
    // manifest's ProductCode.
    std::string keyName;
    std::string version;   // DisplayVersion; empty when the package has none
    std::string publisher; // Publisher
    std::string aboutUrl;  // URLInfoAbout
    std::string helpUrl;   // HelpLink
};

std::optional<TUninstallEntry> uninstallEntryOf(const TPackage& package) {
    const std::string below = std::string("\\") + kUninstallKey + "\\" + package.header.productName;
    // Machine is tried before user, so a package that writes the key under both roots is taken as
    // machine-wide.
    const struct {
        std::uint32_t root;
        TInstallScope scope;
    } roots[] = {{kRootLocalMachine, TInstallScope::machine}, {kRootCurrentUser, TInstallScope::user}};
    for (const auto& candidate : roots) {
        // Looks up the long name of the candidate root's handle; record key paths are compared
        // against that spelling, ignoring case.
        const auto named = std::find_if(std::begin(kRegistryRoots), std::end(kRegistryRoots),
                                        [&](const TRegistryRoot& r) { return r.handle == candidate.root; });
        const std::string key = std::string(named->longName) + below;
        const auto isKey = [&](const TRegistryRecord& r) {
            return r.type == rrKey && asciiEqualIgnoringCase(r.keyPath, key);
        };
        // A root counts only when the package holds a key record for exactly this path; value
        // records alone do not make it count.
        if (std::none_of(package.registry.begin(), package.registry.end(), isKey)) continue;
        TUninstallEntry entry;
        entry.scope = candidate.scope;
        entry.keyName = package.header.productName;
        for (const TRegistryRecord& r : package.registry) {
            // A value record's keyPath is the key path, a backslash and the value name, and the
            // length test keeps the name from being empty. For key K, "K\Publisher" gives the name
            // "Publisher".
            if (r.type != rrValue || r.keyPath.size() <= key.size() + 1 ||
                !asciiEqualIgnoringCase(std::string_view(r.keyPath).substr(0, key.size() + 1), key + "\\"))
                continue;
            const std::string name = r.keyPath.substr(key.size() + 1);
            // Names are compared ignoring case. A value written twice keeps the data of the last
            // record, and a value never written leaves its field empty.
            if (asciiEqualIgnoringCase(name, uninstall_value::kDisplayVersion)) entry.version = r.data;
            if (asciiEqualIgnoringCase(name, uninstall_value::kPublisher)) entry.publisher = r.data;
            if (asciiEqualIgnoringCase(name, uninstall_value::kUrlInfoAbout)) entry.aboutUrl = r.data;
            if (asciiEqualIgnoringCase(name, uninstall_value::kHelpLink)) entry.helpUrl = r.data;
        }
        return entry;
    }
    return std::nullopt;
}

// Checks what the command line alone decides; empty when it is fine.
std::string usageProblem(const TWingetOptions& o) {
    // The URL is checked before the identifier, so only the URL's problem is shown when both are
    // wrong.
    if (!isWingetUrl(o.url))
        return "--url '" + o.url + "': winget needs an http:// or https:// address (at most 2048 characters)";
    // An empty --id is not a problem here: factsOf makes an identifier from the package and checks
    // it there.
    if (!o.identifier.empty() && !wingetIdentifierProblem(o.identifier).empty())
        return "--id '" + o.identifier + "': " + wingetIdentifierProblem(o.identifier) +
               "; winget takes Publisher.Product, 2 to 8 parts of at most 32 characters, no blanks or \\/:*?\"<>|";
    return {};
}

void writeFile(const fs::path& path, const std::string& text) {
    // Truncates any existing file of that name.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing first flushes the text, so the test below catches a failed write as well as a failed
    // open.
    file.close();
    if (!file) throw EWingetFault{"cannot write " + path.string()};
}

// What the manifest says, from the one-file setup and the command line.
TWingetFacts factsOf(const TOneFileSetup& setup, const TWingetOptions& o) {
    const std::string where = setup.path.string() + ": ";
    // The appended package is copied into a byte vector for the loader; the name given here labels
    // the loader's messages.
    const TLoadedPackage loaded =
        loadPackageBytes(std::vector<unsigned char>(setup.package.begin(), setup.package.end()),
                         setup.path.string() + " (" + kPackageFileName + ")");
    if (!loaded.problem.empty()) throw EWingetFault{loaded.problem};
    // The loader's own problem text is reported first; a bad signature or a short package gets
    // this file's wording.
    if (!loaded.signatureOk || loaded.isShort)
        throw EWingetFault{where + "its " + kPackageFileName + " is damaged or not a package"};
    // The architecture is read from the setup file itself, the program winget runs, not from the
    // package.
    const std::optional<TArch> arch = peArchitecture(setup.path);
    if (!arch) throw EWingetFault{where + "not a Windows program for x64 or x86"};
    const TPackageHeader& h = loaded.package.header;
    const std::optional<TUninstallEntry> entry = uninstallEntryOf(loaded.package);
    if (!entry)
        throw EWingetFault{where + "the package writes no uninstall entry, which winget finds installed products by"};
    if (entry->version.empty())
        throw EWingetFault{where +
                           "the package has no version; winget tells releases apart by it: set [product] version in "
                           "the manifest and build again"};

    // The package reader gives its texts as UTF-8 (they are Windows-1252 in the file).
    TWingetFacts facts;
    facts.productName = h.productName;
    // The uninstall entry's Publisher is used when it has one; the header's publisher name is used
    // only when the entry has none.
    facts.publisher = entry->publisher.empty() ? h.publisherName : entry->publisher;
    facts.productCode = entry->keyName;
    facts.packageVersion = entry->version;
    facts.scope = entry->scope;
    facts.architecture = archName(*arch);
    facts.installerUrl = o.url;
    // Taken over the whole one-file setup, the same bytes that will be served from --url.
    facts.installerSha256 = sha256Hex(setup.bytes);
    facts.packageIdentifier = o.identifier;
    if (facts.packageIdentifier.empty()) {
        // For example, publisher "Acme Inc." and product "Big Tool" give "AcmeInc.BigTool". A
        // publisher made only of refused characters gives an empty first part, which the check
        // below refuses.
        facts.packageIdentifier = defaultWingetIdentifier(facts.publisher, facts.productName);
        if (const std::string problem = wingetIdentifierProblem(facts.packageIdentifier); !problem.empty())
            throw EWingetFault{"cannot make a package identifier from the publisher '" + facts.publisher +
                               "' and the product '" + facts.productName + "' ('" + facts.packageIdentifier +
                               "': " + problem + "); give one with --id Publisher.Product"};
    }
    // The placeholders are long enough to pass the length checks; writeWingetManifest then warns
    // that they still need editing.
    facts.license = o.license.empty() ? std::string(kLicensePlaceholder) : o.license;
    facts.shortDescription = o.description.empty() ? std::string(kDescriptionPlaceholder) : o.description;
    // Web addresses winget would refuse (no http:// or https://) are left out rather than fail the manifest.
    if (isWingetUrl(entry->aboutUrl)) facts.publisherUrl = entry->aboutUrl;
    if (isWingetUrl(entry->helpUrl)) facts.supportUrl = entry->helpUrl;

    // All remaining faults are reported together, one per line, so they can be fixed in one round.
    const std::vector<std::string> problems = wingetFactsProblems(facts);
    if (!problems.empty()) {
        std::string text = where + "winget would refuse:";
        for (const std::string& p : problems) text += "\n  " + p;
        throw EWingetFault{text};
    }
    return facts;
}

} // namespace

// Usage is checked before any file is read, and the setup is found and every fact checked before
// the output folder is created.
int writeWingetManifest(const TWingetOptions& o, std::ostream& out, std::ostream& err) {
    if (const std::string problem = usageProblem(o); !problem.empty()) {
        err << "tarnwick-pack: " << problem << '\n';
        return 2;
    }
    try {
        const TOneFileSetup setup = findOneFileSetup(o.target);
        const TWingetFacts facts = factsOf(setup, o);
        std::error_code ec;
        // A folder that already exists is not an error for create_directories.
        fs::create_directories(o.output, ec);
        if (ec) throw EWingetFault{"cannot create " + o.output.string() + ": " + ec.message()};
        // A file of the same name already in the output folder is replaced.
        for (const TWingetFile& file : wingetManifestFiles(facts, o.generator)) {
            writeFile(o.output / file.name, file.text);
            out << "wrote " << (o.output / file.name).string() << '\n';
        }
        // The summary goes to out and the placeholder warnings go to err, so out holds only the
        // written file names and this line.
        out << facts.packageIdentifier << ' ' << facts.packageVersion << ": " << setup.path.filename().string()
            << " for " << facts.architecture << ", scope " << wingetScopeOf(facts.scope).scope << ", SHA-256 "
            << facts.installerSha256 << '\n';
        if (o.license.empty()) err << "tarnwick-pack: warning: License is a placeholder; edit it, or give --license\n";
        if (o.description.empty())
            err << "tarnwick-pack: warning: ShortDescription is a placeholder; edit it, or give --description\n";
        return 0;
    } catch (const EWingetFault& fault) {
        // Faults from finding, reading, checking and writing all end here, with exit code 1.
        err << "tarnwick-pack: " << fault.message << "\nnothing written\n";
        return 1;
    }
}

} // namespace tarnwick::pack
