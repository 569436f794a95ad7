/*
 * Turns a loaded setup package back into manifest text, prints it, then lists the data archive's
 * items as TOML comments, and can extract them. inspectSetup loads the package file, rejects it on
 * a load problem or a bad signature, and hands the package to manifestForPackage. It then opens
 * the deciphered data archive with the zip archiver and walks its central directory, matching each
 * item to the file records that install it. With an extract folder, each numbered item goes under
 * items/ with its stored time, and the picture, read-me and printed manifest are written beside
 * them.
 */
#include "inspect_command.h"

#include "core/ascii_text.h"
#include "cp1252.h"
#include "data_archive.h"
#include "package/registry_names.h"
#include "package/setup_folder_names.h"
#include "package_plan.h"
#include "setup_folder_reader.h"
#include "windows_names.h"
#include "zip/zadirmanager.h"
#include "zip/ziparchiver.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

namespace tarnwick::pack {

namespace fs = std::filesystem;

namespace {

// Short alias for tomlString, so that the manifest lines below stay compact.
std::string text(const std::string& utf8) { return tomlString(utf8); }

// Unknown kinds fall back to "string"; rvString itself never reaches the output, because only
// other kinds print a kind line.
const char* kindWord(std::int32_t kind) {
    switch (kind) {
    case rvNumber: return "number";
    case rvBinaryDigits: return "binary";
    case rvMultiString: return "multi-string";
    case rvExpandString: return "expandable-string";
    default: return "string";
    }
}

// Cuts at the last backslash, and a path without one comes back unchanged. Example:
// "[INSTALLDIR]\bin\a.exe" gives "[INSTALLDIR]\bin", and "[INSTALLDIR]" gives "[INSTALLDIR]".
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// Folders the packager adds by itself: [INSTALLDIR] and every folder that holds an installed file,
// up to its placeholder's folder.
std::set<std::string> impliedFolders(const TPackage& p) {
    // Example: a file at "[INSTALLDIR]\bin\x\a.exe" adds "[INSTALLDIR]\bin\x" and
    // "[INSTALLDIR]\bin" in folded case, and the loop stops at "[INSTALLDIR]" because it holds no
    // backslash.
    std::set<std::string> out = {"[INSTALLDIR]"};
    for (const TFileRecord& r : p.files) {
        if (r.type != frFile) continue;
        std::string folder = parentOf(r.path);
        while (folder.find('\\') != std::string::npos) {
            out.insert(foldAnsiCase(folder));
            folder = parentOf(folder);
        }
    }
    return out;
}

} // namespace

// A TOML literal ('...') string can hold neither an apostrophe nor control characters, so either
// one forces a double-quoted basic string. Example: C:\x stays 'C:\x', while it's becomes "it's".
std::string tomlString(const std::string& s) {
    bool literalOk = s.find('\'') == std::string::npos;
    for (char c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127) literalOk = false;
    if (literalOk) return "'" + s + "'";
    std::string out = "\"";
    // Only quote, backslash and control bytes are escaped; bytes of 128 and above pass through
    // unchanged, so UTF-8 text survives as written.
    for (char c : s) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 32 || b == 127) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", b);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string manifestForPackage(const TPackage& p, bool hasReadme) {
    const TPackageHeader& h = p.header;
    std::ostringstream m;
    // The scope, taken from the header's reserved field, picks the uninstall key's base. Both
    // sides of every comparison against uninstallKey are upper-cased, so the letter case of key
    // paths does not matter.
    const TProductScope scope = productScopeOf(h.reserved);
    const std::string uninstallKey = asciiUpperCase(uninstallKeyBase(scope) + h.productName);

    // The uninstall entry's values, which go back into [product] and [uninstall].
    std::map<std::string, std::string> extra;
    bool hasUninstallKey = false;
    // A key record exactly at the uninstall key turns on the [uninstall] section. Values directly
    // under that key are gathered by their name, which is the text after the last backslash; a
    // repeated name keeps the later value.
    for (const TRegistryRecord& r : p.registry) {
        if (asciiUpperCase(r.keyPath) == uninstallKey && r.type == rrKey) hasUninstallKey = true;
        if (r.type == rrValue && asciiUpperCase(parentOf(r.keyPath)) == uninstallKey)
            extra[r.keyPath.substr(r.keyPath.rfind('\\') + 1)] = r.data;
    }
    std::string mainPath;
    // A mainItemNumber below 1 means there is no main program. When several file records share the
    // main item, the last one wins.
    for (const TFileRecord& r : p.files)
        if (r.type == frFile && h.mainItemNumber >= 1 && r.itemNumber == h.mainItemNumber) mainPath = r.path;

    m << "# Printed by tarnwick-pack inspect. The items are expected under items/ beside this file\n"
      << "# (tarnwick-pack inspect --extract writes them there).\n"
      << "# Uninstall entry: " << uninstallKeyBase(scope) << h.productName
      << "; setup upgrades the product installed under that key"
      << (extra.contains(uninstall_value::kDisplayVersion)
              ? " when its version is older than " + extra[uninstall_value::kDisplayVersion]
              : std::string())
      << ".\n\n[product]\n";
    m << "name        = " << text(h.productName) << '\n';
    m << "publisher   = " << text(h.publisherName) << '\n';
    if (scope == TProductScope::user) m << "scope       = 'user'\n";
    if (extra.contains(uninstall_value::kDisplayVersion))
        m << "version     = " << text(extra[uninstall_value::kDisplayVersion]) << '\n';
    m << "destination = " << text(h.destinationTemplate) << '\n';
    if (!h.programFolderName.empty()) m << "start_menu  = " << text(h.programFolderName) << '\n';
    if (!h.pictureName.empty()) m << "picture     = " << text(h.pictureName) << '\n';
    // The read-me is named by its fixed file name, because inspectSetup copies it beside the
    // manifest under that name.
    if (hasReadme) m << "readme      = '" << kReadmeFileName << "'\n";
    if (!mainPath.empty()) m << "main        = " << text(mainPath) << '\n';

    if (hasUninstallKey) {
        m << "\n[uninstall]\n";
        if (extra.contains(uninstall_value::kUrlInfoAbout))
            m << "publisher_url = " << text(extra[uninstall_value::kUrlInfoAbout]) << '\n';
        if (extra.contains(uninstall_value::kHelpLink))
            m << "help_url      = " << text(extra[uninstall_value::kHelpLink]) << '\n';
        // An icon equal to the main program's path is left out of the manifest.
        if (extra.contains(uninstall_value::kDisplayIcon) && extra[uninstall_value::kDisplayIcon] != mainPath)
            m << "icon          = " << text(extra[uninstall_value::kDisplayIcon]) << '\n';
        // Only the presence of these values counts; their data is never read.
        m << "no_modify     = " << (extra.contains(uninstall_value::kNoModify) ? "true" : "false") << '\n';
        m << "no_repair     = " << (extra.contains(uninstall_value::kNoRepair) ? "true" : "false") << '\n';
    }

    for (const TFileRecord& r : p.files) {
        if (r.type != frFile) continue;
        // A file record without an item has nothing for source to point at, so it is noted as a
        // comment instead.
        if (r.itemNumber < 1) {
            m << "\n# a file record without an item (" << r.path << ") has no manifest form\n";
            continue;
        }
        const std::size_t slash = r.path.rfind('\\');
        // The installed path splits at its last backslash. Example: "[INSTALLDIR]\bin\a.exe" gives
        // to '[INSTALLDIR]\bin' and rename 'a.exe'.
        m << "\n[[files]]\nsource = 'items/" << itemName(r.itemNumber)
          << "'\nto     = " << text(r.path.substr(0, slash)) << '\n'
          << "rename = " << text(r.path.substr(slash + 1)) << '\n';
    }
    const std::set<std::string> implied = impliedFolders(p);
    // Only folder records that no installed file already implies are printed, compared in folded
    // case.
    for (const TFileRecord& r : p.files)
        if (r.type == frFolder && !implied.contains(foldAnsiCase(r.path)))
            m << "\n[[folders]]\npath = " << text(r.path) << '\n';

    // A key record that the packager would write by itself before the value that follows it is left out.
    std::set<std::string> keysWritten;
    // A key record is dropped when the very next record is a value directly under it and the key
    // has not appeared yet. Example: [key A, value A\x] prints only the value; [value A\x, key A]
    // prints both, because A is already in keysWritten when the key record comes.
    for (std::size_t i = 0; i < p.registry.size(); ++i) {
        const TRegistryRecord& r = p.registry[i];
        const std::string key = asciiUpperCase(r.type == rrKey ? r.keyPath : parentOf(r.keyPath));
        // Everything directly at or under the uninstall key was already expressed by [product] and
        // [uninstall].
        if (key == uninstallKey) continue;
        if (r.type == rrKey) {
            const bool impliedByNext = i + 1 < p.registry.size() && p.registry[i + 1].type == rrValue &&
                                       asciiUpperCase(parentOf(p.registry[i + 1].keyPath)) == key &&
                                       !keysWritten.contains(key);
            keysWritten.insert(key);
            if (impliedByNext) continue;
            m << "\n[[registry]]\nkey  = " << text(r.keyPath) << '\n';
        } else if (r.type == rrValue) {
            keysWritten.insert(key);
            m << "\n[[registry]]\nkey  = " << text(parentOf(r.keyPath))
              << "\nname = " << text(r.keyPath.substr(r.keyPath.rfind('\\') + 1)) << '\n';
            // Numbers are printed bare so that they read back as TOML integers; every other kind
            // is quoted.
            if (r.valueKind != rvString) m << "kind = '" << kindWord(r.valueKind) << "'\n";
            if (r.valueKind == rvNumber)
                m << "data = " << r.data << '\n';
            else
                m << "data = " << text(r.data) << '\n';
        }
    }
    for (const TShortcutRecord& s : p.shortcuts)
        m << "\n[[shortcuts]]\nname   = " << text(s.shortcutName) << "\ntarget = " << text(s.targetPath) << '\n';
    return m.str();
}

namespace {

// Converts Unix seconds through the system clock into the file clock. It reports failure only
// through the return value.
bool setFileTime(const fs::path& path, std::int64_t unixSeconds) {
    std::error_code ec;
    const auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(sys), ec);
    return !ec;
}

} // namespace

// target is either a folder holding the package under its fixed name, or the package file itself.
// dir is where the data archive, the picture and the read-me are looked for. Returns 0 on success
// and 1 on any reported failure.
int inspectSetup(const std::string& target, const fs::path& extractTo, std::ostream& out, std::ostream& err) {
    const fs::path t = target;
    const bool isFolder = fs::is_directory(t);
    const fs::path dir = isFolder ? t : t.parent_path();
    const fs::path pkgPath = isFolder ? t / kPackageFileName : t;
    const TLoadedPackage loaded = loadPackageFile(pkgPath);
    // Nothing is printed on stdout when the package cannot be used.
    if (!loaded.problem.empty() || !loaded.signatureOk) {
        err << "tarnwick-pack: "
            << (loaded.problem.empty() ? pkgPath.string() + ": wrong package signature" : loaded.problem) << '\n';
        return 1;
    }
    const bool hasReadme = fs::is_regular_file(dir / kReadmeFileName);
    const std::string manifest = manifestForPackage(loaded.package, hasReadme);
    out << manifest;
    // A short package is still printed; the warning follows the manifest.
    if (loaded.isShort) err << "tarnwick-pack: warning: the package ends before the records its header counts\n";

    // Which records use each item.
    std::map<std::int32_t, std::vector<std::string>> users;
    // Several file records may share one item, so each item number maps to a list of installed
    // paths.
    for (const TFileRecord& r : loaded.package.files)
        if (r.type == frFile) users[r.itemNumber].push_back(r.path);

    int status = 0;
    TDecipheredArchive data(dir / kDataFileName);
    // The manifest is already printed at this point, so plain inspection still succeeds, but an
    // extraction without items fails.
    if (!data.problem().empty()) {
        out << "\n# no data archive: " << data.problem() << '\n';
        return extractTo.empty() ? 0 : 1;
    }
    std::error_code ec;
    if (!extractTo.empty()) {
        // Created before the archive is opened, so that each extracted item has somewhere to go.
        fs::create_directories(extractTo / "items", ec);
        if (ec) {
            err << "tarnwick-pack: cannot create " << (extractTo / "items").string() << ": " << ec.message() << '\n';
            return 1;
        }
    }
    TZipArchiver archiver(nullptr);
    archiver.FileName = data.path().string();
    try {
        archiver.OpenArchive(static_cast<std::uint16_t>(0));
        const TZADirArray& entries = archiver.DirManager()->CentralDir;
        out << "\n# Items of the data archive: number, size, compressed size, CRC-32, installed as\n";
        for (int i = 0; i < entries.GetCount(); ++i) {
            const TDirItem& item = *entries.GetItemPtr(i);
            char line[160];
            std::snprintf(line, sizeof line, "# %6s %12lld %12lld  %08X", item.FileName.c_str(),
                          static_cast<long long>(item.GetUncompressedSize()),
                          static_cast<long long>(item.GetCompressedSize()), item.Crc32);
            out << line;
            // Entries whose names are not item names get no users and are never extracted.
            const std::optional<std::int32_t> n = itemNumberOf(item.FileName);
            // A static empty list, so that the reference below always binds to an object that
            // outlives the loop.
            static const std::vector<std::string> none;
            const std::vector<std::string>& paths = n && users.contains(*n) ? users.at(*n) : none;
            for (std::size_t k = 0; k < paths.size(); ++k) out << (k == 0 ? "  " : ", ") << paths[k];
            if (paths.empty()) out << "  (not installed)";
            out << '\n';
            if (!extractTo.empty() && n) {
                const fs::path file = extractTo / "items" / item.FileName;
                {
                    TZAFileStream stream(file.string(), 0xFFFF); // created (fmCreate)
                    archiver.ExtractToStream(item.FileName, &stream);
                }
                // The item's time goes back on the file, so building again gives the same archive.
                if (!setFileTime(file, unixTimeOfDos(item.LastModFileDate, item.LastModFileTime)))
                    err << "tarnwick-pack: cannot set the time of " << file.string() << '\n';
            }
        }
        archiver.CloseArchive();
    } catch (const std::exception& e) {
        err << "tarnwick-pack: " << (dir / kDataFileName).string() << ": " << e.what() << '\n';
        status = 1;
    }
    if (!extractTo.empty()) {
        const std::string& picture = loaded.package.header.pictureName;
        if (!picture.empty() && fs::is_regular_file(dir / picture))
            fs::copy_file(dir / picture, extractTo / picture, fs::copy_options::overwrite_existing, ec);
        if (hasReadme)
            fs::copy_file(dir / kReadmeFileName, extractTo / kReadmeFileName, fs::copy_options::overwrite_existing, ec);
        // Written in binary mode so that line ends are not translated and the file matches the
        // printed text byte for byte.
        std::ofstream file(extractTo / "tarnwick.toml", std::ios::binary);
        file << manifest;
        if (!file) {
            err << "tarnwick-pack: cannot write " << (extractTo / "tarnwick.toml").string() << '\n';
            status = 1;
        }
    }
    return status;
}

} // namespace tarnwick::pack
