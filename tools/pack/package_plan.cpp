// The manifest's meaning: sources on disk, destinations under placeholders, registry syntax and
// value kinds, shortcut and product names, texts in Windows-1252 within their 511 bytes. Each
// check reports and goes on, so one run shows every independent fault; a check whose input
// already failed (a missing source, an unreadable destination) is skipped instead of repeated.
#include "package_plan.h"

#include "core/ascii_text.h"
#include "cp1252.h"
#include "exclude_masks.h"
#include "package/registry_roots.h"
#include "package/setup_folder_names.h"
#include "windows_names.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <map>
#include <set>

namespace tarnwick::pack {

namespace fs = std::filesystem;

namespace {

// Every fitsField check compares the Windows-1252 byte length against this bound. A 511-byte text
// passes and a 512-byte text is reported, which leaves room for the zero in the package's fixed
// field.
constexpr std::size_t kMaxText = kPackageTextSize - 1; // the field's last byte is its terminating zero
// "C:\ProgramData\Microsoft\Windows\Start Menu\Programs": the usual Programs menu folder.
constexpr std::size_t kProgramsFolderLength = 52;
// "C:\Users\<user>\AppData\Roaming\Microsoft\Windows\Start Menu\Programs" with a user name of
// 12 characters: a per-user product's.
constexpr std::size_t kUserProgramsFolderLength = 75;
// The shortcut path estimates in planProduct and planShortcut are compared against this bound. An
// estimate of 259 passes, and 260 or more is reported with the "Windows paths stop at 260"
// message.
constexpr std::size_t kMaxPath = 259;
// addFile warns only between this bound and kMaxText. A destination over kMaxText already gets the
// fitsField error, so each destination gets at most one of the two reports.
constexpr std::size_t kLongDestination = 200;

// The text is wrapped as it stands, with no escaping. A quote inside the text is shown unchanged
// in the message.
std::string inQuotes(const std::string& s) { return "'" + s + "'"; }

// What an unknown placeholder most likely meant: other installers' names for the same folders
// first (Inno's {app}, NSIS's $INSTDIR, ...), then the nearest spelling. There are only five, so
// one is always worth suggesting.
// written: "[" + name + "]".
std::string nearestPlaceholder(const std::string& written) {
    // This strips the first and last character, which are taken to be the brackets. "[app]" gives
    // "APP". A text shorter than two characters gives an empty word, which matches no alias and
    // falls through to the spelling search.
    const std::string word =
        asciiUpperCase(written.size() >= 2 ? written.substr(1, written.size() - 2) : std::string());
    // These are compared with the bracket-less word in capitals, and the first exact match wins.
    // "[instdir]" becomes "INSTDIR", which yields "[INSTALLDIR]" without any distance computed.
    static const std::pair<const char*, const char*> aliases[] = {{"APP", "[INSTALLDIR]"},
                                                                  {"APPDIR", "[INSTALLDIR]"},
                                                                  {"INSTDIR", "[INSTALLDIR]"},
                                                                  {"TARGETDIR", "[INSTALLDIR]"},
                                                                  {"INSTALLFOLDER", "[INSTALLDIR]"},
                                                                  {"PF", "[PROGRAMFILES]"},
                                                                  {"PROGRAMFILESDIR", "[PROGRAMFILES]"},
                                                                  {"PROGRAMFILESFOLDER", "[PROGRAMFILES]"},
                                                                  {"SYS", "[SYSTEMDIR]"},
                                                                  {"SYSTEM", "[SYSTEMDIR]"},
                                                                  {"SYSDIR", "[SYSTEMDIR]"},
                                                                  {"SYSTEMFOLDER", "[SYSTEMDIR]"},
                                                                  {"WIN", "[WINDIR]"},
                                                                  {"WINDOWS", "[WINDIR]"},
                                                                  {"WINDOWSFOLDER", "[WINDIR]"},
                                                                  {"LOCALAPPDATAFOLDER", "[LOCALAPPDATA]"},
                                                                  {"USERAPPDATA", "[LOCALAPPDATA]"}};
    for (const auto& [alias, placeholder] : aliases)
        if (word == alias) return placeholder;
    // The first placeholder is the starting answer, and SIZE_MAX makes the first real distance
    // replace it. Because the later comparison is strict, a tie keeps the earlier entry, so the
    // order of kPlaceholders settles ties.
    std::string best = kPlaceholders[0];
    std::size_t bestDistance = SIZE_MAX;
    for (const char* p : kPlaceholders) {
        // The whole written text, brackets included, is compared in capitals with each
        // placeholder, which also carries brackets. "[InstalDir]" becomes "[INSTALDIR]", one
        // insertion away from "[INSTALLDIR]".
        const std::size_t d = editDistance(asciiUpperCase(written), p);
        if (d < bestDistance) bestDistance = d, best = p;
    }
    return best;
}

// One record is made for each file the package will install. Records are appended by addFile in
// manifest order, checked for clashes by checkDuplicateDestinations, and flagged by planMain.
// assemble turns them into items and file records.
struct TInstalledFile {
    std::string destination; // ANSI, placeholder spelled as in kPlaceholders
    fs::path source;
    std::string sourceLabel; // as the user knows it: the manifest's source, plus the relative path
    TSourcePos pos;
    bool isMain = false;
};

// The file clock is converted to the system clock, then counted in whole seconds since the Unix
// epoch. On failure the result is 0 and ec stays set, so assemble can report the read error.
std::int64_t fileTimeUnix(const fs::path& path, std::error_code& ec) {
    const auto time = fs::last_write_time(path, ec);
    if (ec) return 0;
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

// The planner holds references to the manifest, the options and the diagnostics, so all three must
// outlive it. run moves plan_ out, so each planner is meant for one run.
class TPlanner {
public:
    TPlanner(const TManifest& m, const TPlanOptions& o, TDiagnostics& d) : m_(m), options_(o), d_(d) {}

    // The order matters. planProduct sets scope_ and productNameOk_, which destination,
    // registryKey and the shortcut checks read. checkDuplicateDestinations fills installedByFold_
    // before planMain, the shortcuts and the uninstall icon look files up. assemble comes last,
    // because it depends on every record being gathered.
    TBuildPlan run() {
        planProduct();
        for (const TFilesEntry& e : m_.files) planFiles(e);
        checkDuplicateDestinations();
        planMain();
        for (const TFolderEntry& e : m_.folders) planFolder(e);
        for (const TRegistryEntry& e : m_.registry) planRegistry(e);
        for (const TShortcutEntry& e : m_.shortcuts) planShortcut(e);
        planUninstallEntry();
        checkFilesAgainstFolders();
        assemble();
        return std::move(plan_);
    }

private:
    // ---- texts ------------------------------------------------------------------------------
    // The Windows-1252 bytes of a manifest text, or nothing after reporting why not.
    std::optional<std::string> ansi(const TText& t, const std::string& what) {
        // The conversion either yields bytes or a fault with the character's index and code point.
        // Only the fault path is reported; the caller gets nothing back and skips its own checks
        // on this text.
        TAnsiResult r = utf8ToAnsi(t.value);
        if (r.fault) {
            TSourcePos at = t.pos;
            // The fault column is the text's column, plus one for the opening quote, plus the
            // character index. A text at column 10 with its fault at index 3 is reported at column
            // 14.
            at.column += 1 + static_cast<int>(r.fault->characterIndex); // past the opening quote
            // This code point value is the converter's mark for a byte sequence that is not UTF-8.
            // Any other code point is a real character that Windows-1252 lacks.
            if (r.fault->codePoint == 0xFFFFFFFF)
                d_.error(at, what + " is not valid UTF-8");
            else
                d_.error(at,
                         what + " contains '" + r.fault->character + "' (" + codePointName(r.fault->codePoint) +
                             "), which Windows-1252 cannot hold",
                         "package texts are Windows-1252 (ANSI); spell it with Latin letters");
            return std::nullopt;
        }
        return r.bytes;
    }

    // The text is reported but never shortened. Most callers ignore the result, so an overlong
    // text stays in the plan, and the error it raises stops assemble.
    bool fitsField(const std::string& ansiText, TSourcePos pos, const std::string& what) {
        if (ansiText.size() <= kMaxText) return true;
        d_.error(pos, what + " is " + std::to_string(ansiText.size()) +
                          " bytes in Windows-1252; the package holds at most 511");
        return false;
    }

    // ---- destinations -----------------------------------------------------------------------
    // A destination: a placeholder, then '\'-separated Windows names. Returns the canonical form
    // (placeholder in capitals, '\' separators, no trailing '\') or nothing after reporting.
    std::optional<std::string> destination(const TText& t, const std::string& what, bool installDirAllowed = true) {
        std::optional<std::string> bytes = ansi(t, what);
        if (!bytes) return std::nullopt;
        std::string path = *bytes;
        // A '/' is accepted as a separator and turned into '\' before matching, so
        // "[INSTALLDIR]/bin" becomes "[INSTALLDIR]\bin".
        std::replace(path.begin(), path.end(), '/', '\\');
        const char* placeholder = nullptr;
        // Each placeholder is matched case-insensitively as a prefix, so "[installdir]\x" is
        // found. The match does not require a separator after the placeholder; the sibling check
        // below handles that.
        for (const char* p : kPlaceholders)
            if (asciiUpperCase(path.substr(0, std::strlen(p))) == p) placeholder = p;
        if (placeholder == nullptr) {
            // Only a text that starts with '[' and contains a ']' is treated as a misspelt
            // placeholder. The bracketed part, such as "[APP]", is passed on for a suggestion.
            const std::size_t close = path.find(']');
            if (path.starts_with("[") && close != std::string::npos) {
                const std::string written = path.substr(0, close + 1);
                d_.error(t.pos, "unknown placeholder " + inQuotes(written) + "; did you mean " +
                                    inQuotes(nearestPlaceholder(written)) + "?");
            } else if (path.starts_with("[")) {
                d_.error(t.pos,
                         what + " " + inQuotes(t.value) + " opens a placeholder with '[' but never closes it with ']'");
            } else {
                d_.error(t.pos,
                         what + " " + inQuotes(t.value) +
                             " must start with [INSTALLDIR], [PROGRAMFILES], [SYSTEMDIR], [WINDIR] or [LOCALAPPDATA]");
            }
            return std::nullopt;
        }
        // The scope check comes before any check of the path's shape. A per-user product writing
        // to [WINDIR]\x is told about the scope only.
        if (scope_ == TProductScope::user && isMachineFolder(placeholder)) {
            d_.error(t.pos,
                     "a per-user product cannot install into " + std::string(placeholder) +
                         ": a user without administrator rights cannot write there",
                     "install into [INSTALLDIR] or [LOCALAPPDATA], or make the product scope = \"machine\"");
            return std::nullopt;
        }
        // Only the [product] destination passes false. That destination defines [INSTALLDIR]
        // itself, so a destination that refers to [INSTALLDIR] would point at itself.
        if (!installDirAllowed && std::string_view(placeholder) == "[INSTALLDIR]") {
            d_.error(t.pos, what + " cannot start with [INSTALLDIR], which stands for the destination itself");
            return std::nullopt;
        }
        // Trailing separators are dropped, so "[INSTALLDIR]\bin\" leaves "\bin". A bare
        // placeholder leaves an empty rest, and the result is the placeholder alone.
        std::string rest = path.substr(std::strlen(placeholder));
        while (!rest.empty() && rest.back() == '\\') rest.pop_back();
        // "[INSTALLDIR]bin" leaves "bin" with no leading '\'. That case is reported, with
        // "[INSTALLDIR]\bin" as the suggestion.
        if (!rest.empty() && rest.front() != '\\') {
            d_.error(t.pos,
                     inQuotes(t.value) +
                         " has no '\\' after the placeholder, so it names a sibling of the placeholder's folder",
                     "did you mean " + inQuotes(std::string(placeholder) + "\\" + ansiToUtf8(rest)) + "?");
            return std::nullopt;
        }
        std::string canonical = placeholder;
        // Parsing starts at 1 to step over the leading '\'. For "\a\b", "a" ends at 2, the next
        // start is 3, "b" ends at 4, which is the size, and start 5 ends the loop.
        std::size_t start = 1;
        while (start <= rest.size() && !rest.empty()) {
            const std::size_t end = std::min(rest.find('\\', start), rest.size());
            const std::string part = rest.substr(start, end - start);
            // A doubled '\' gives an empty part, which catches \\server forms. ':' catches drive
            // letters, and "." and ".." catch attempts to climb out of the placeholder's folder.
            if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) {
                d_.error(t.pos, inQuotes(t.value) + " leaves " + placeholder +
                                    ": '..', drive letters and \\\\server names are not allowed in a destination");
                return std::nullopt;
            }
            if (auto fault = windowsNameFault(part)) {
                d_.error(t.pos, inQuotes(ansiToUtf8(part)) + " in " + inQuotes(t.value) + ": " + *fault);
                return std::nullopt;
            }
            // The placeholder keeps the spelling from kPlaceholders, while each name keeps its
            // case as written. "[installdir]\Bin" becomes "[INSTALLDIR]\Bin".
            canonical += "\\" + part;
            start = end + 1;
        }
        return canonical;
    }

    // The folders only an administrator may write in.
    static bool isMachineFolder(std::string_view placeholder) {
        return placeholder == "[PROGRAMFILES]" || placeholder == "[SYSTEMDIR]" || placeholder == "[WINDIR]";
    }

    // The Programs menu folder's length is a fixed estimate chosen by scope, because the real path
    // is known only on the target machine.
    std::size_t programsFolderLength() const {
        return scope_ == TProductScope::user ? kUserProgramsFolderLength : kProgramsFolderLength;
    }

    // ---- product ----------------------------------------------------------------------------
    // Read before anything else: it decides what the other checks allow.
    void planScope() {
        const TText& scope = m_.product.scope;
        // An absent scope, or "machine", leaves the default machine scope. An unknown value is
        // reported below and also leaves the product at machine scope for the other checks.
        if (!scope.present || scope.value == "machine") return;
        if (scope.value == "user") {
            scope_ = TProductScope::user;
            // The per-user choice is recorded both in the package header's reserved integer and in
            // the identity of the setup program.
            plan_.package.header.reserved = reservedHeaderIntegerOf(scope_);
            plan_.identity.perUser = true;
            return;
        }
        d_.error(scope.pos, "scope " + inQuotes(scope.value) + " is neither \"machine\" nor \"user\"",
                 "\"machine\" installs for every user (the default), \"user\" for the one who runs setup, without "
                 "administrator rights");
    }

    void planProduct() {
        const TProductSection& p = m_.product;
        TPackageHeader& h = plan_.package.header;
        planScope();
        // productNameOk_ becomes true only when the name is present, converts to Windows-1252 and
        // passes checkProductName. The default destination, the link length, the uninstall key and
        // the shortcut name clash all wait on it.
        if (p.name.present) {
            if (auto name = ansi(p.name, "product name")) {
                h.productName = *name;
                productNameOk_ = checkProductName(*name, p.name);
            }
        }
        if (p.publisher.present) {
            if (auto publisher = ansi(p.publisher, "publisher")) {
                h.publisherName = *publisher;
                if (publisher->empty())
                    d_.error(p.publisher.pos,
                             "publisher is empty; setup keeps its answers under SOFTWARE\\<publisher>\\<product>");
                else if (publisher->find('\\') != std::string::npos)
                    d_.error(p.publisher.pos, "publisher " + inQuotes(p.publisher.value) +
                                                  " cannot contain '\\' (it names a registry key)");
                // The length is checked even after an empty-name or backslash error, so one run
                // reports both faults.
                fitsField(*publisher, p.publisher.pos, "publisher");
            }
        }
        if (p.version.present) {
            if (auto v = ansi(p.version, "version")) {
                version_ = *v;
                // The number check reads the UTF-8 text. A fault is only a warning: the version
                // text still goes into the package, and only the program's numeric file version
                // falls back to zeros.
                if (const TFileVersion numbers = fileVersionOf(p.version.value); !numbers.fault.empty())
                    d_.warning(p.version.pos,
                               "version " + inQuotes(p.version.value) + " " + numbers.fault + "; " + kSetupProgramName +
                                   "'s file version numbers will be 0.0.0.0",
                               "Windows shows a file's version as up to four numbers: write it as 1.2 or 1.2.3, a "
                               "suffix such as ' beta' may follow");
            }
        }
        if (p.destination.present) {
            std::optional<std::string> bytes = ansi(p.destination, "destination");
            if (bytes) {
                std::string d = *bytes;
                std::replace(d.begin(), d.end(), '/', '\\');
                // A drive path such as "C:\Apps\" is kept as written, without the placeholder
                // rules, after trailing separators are trimmed to "C:\Apps". "C:\" keeps its one
                // separator. "C:" alone has no separator and goes to the placeholder rules
                // instead.
                const bool isDrivePath =
                    d.size() >= 3 && std::isalpha(static_cast<unsigned char>(d[0])) && d[1] == ':' && d[2] == '\\';
                if (isDrivePath) {
                    while (d.size() > 3 && d.back() == '\\') d.pop_back();
                    h.destinationTemplate = d;
                } else if (auto canonical = destination(p.destination, "[product] destination", false)) {
                    h.destinationTemplate = *canonical;
                }
                // This runs whichever branch filled the template. If destination() failed, the
                // template is still empty and fits.
                fitsField(h.destinationTemplate, p.destination.pos, "destination");
            }
        } else if (scope_ == TProductScope::user && productNameOk_) {
            // Where per-user programs go by convention: %LOCALAPPDATA%\Programs\<name>.
            h.destinationTemplate = "[LOCALAPPDATA]\\Programs\\" + h.productName;
            fitsField(h.destinationTemplate, p.name.pos, "the default destination (with the product name)");
        }
        if (p.startMenu.present) {
            if (auto folder = ansi(p.startMenu, "start_menu")) {
                // A bad folder name is reported, but the folder is still stored and its length
                // checked, so a length fault is not hidden behind a name fault.
                if (auto fault = windowsNameFault(*folder))
                    d_.error(p.startMenu.pos, "start_menu " + inQuotes(p.startMenu.value) + ": " + *fault +
                                                  " (it is one folder in the Programs menu)");
                h.programFolderName = *folder;
                fitsField(*folder, p.startMenu.pos, "start_menu");
            }
        }
        if (productNameOk_) {
            const std::string& folder = h.programFolderName.empty() ? h.productName : h.programFolderName;
            // The estimate is the Programs folder, '\', the program folder, '\', the product name
            // and ".lnk". For a machine product "Tool" with no start_menu, it is 52 + 1 + 4 + 1 +
            // 4 + 4 = 66.
            const std::size_t link = programsFolderLength() + 1 + folder.size() + 1 + h.productName.size() + 4;
            if (link > kMaxPath)
                d_.error(p.name.pos, "the main shortcut's path would be about " + std::to_string(link) +
                                         " characters (Programs menu, program folder, product name and .lnk); Windows "
                                         "paths stop at 260");
        }
        // sideFile returns an empty path when the picture is absent or missing, so the content
        // check runs only on a file that exists.
        plan_.picture = sideFile(p.picture, "picture", h.pictureName);
        if (!plan_.picture.empty()) checkPicture(p.picture);
        std::string readmeName;
        plan_.readme = sideFile(p.readme, "readme", readmeName);
        planIdentity();
    }

    // What setup.exe says about itself: texts already checked above, and the publisher's icon.
    void planIdentity() {
        const TProductSection& p = m_.product;
        TProductIdentity& identity = plan_.identity;
        // The identity takes the manifest's UTF-8 texts as written, even when their Windows-1252
        // conversion failed above. Those failures are already errors.
        identity.name = p.name.value;
        identity.publisher = p.publisher.value;
        identity.version = p.version.value;
        if (!p.icon.present) return;
        // The icon path is resolved against the manifest's folder, like every other source. Only a
        // regular file that loadIconFile accepts is recorded.
        const fs::path path = m_.baseDir / fs::path(p.icon.value);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            d_.error(p.icon.pos, "icon " + inQuotes(p.icon.value) + " does not exist (looked for " + path.string() +
                                     ")" + nearSource(p.icon.value));
            return;
        }
        const TIconFile icon = loadIconFile(path);
        if (!icon.fault.empty()) {
            d_.error(p.icon.pos, "icon " + inQuotes(p.icon.value) + " " + icon.fault);
            return;
        }
        identity.icon = path;
    }

    // The product name names a registry key and a shortcut file: both rules apply.
    bool checkProductName(const std::string& name, const TText& t) {
        static const std::string forbidden = "\\/:*?\"<>|";
        if (name.empty()) {
            d_.error(t.pos, "product name is empty");
        } else if (name.find_first_of(forbidden) != std::string::npos) {
            d_.error(t.pos, "product name " + inQuotes(t.value) +
                                " cannot contain \\ / : * ? \" < > | (it names a registry key and a shortcut)");
        } else if (name.size() > 255) {
            d_.error(t.pos, "product name is " + std::to_string(name.size()) +
                                " characters; a registry key name holds at most 255");
        } else if (name.back() == '.' || name.back() == ' ') {
            d_.error(t.pos, "product name cannot end with a dot or a space (it names a shortcut file)");
        } else {
            return true;
        }
        return false;
    }

    // A file copied beside setup.exe (the picture, the read-me); its name goes in name.
    fs::path sideFile(const TText& t, const std::string& what, std::string& name) {
        // An absent or missing file yields an empty path and leaves name untouched. planProduct
        // relies on the empty path to skip checkPicture.
        if (!t.present) return {};
        const fs::path path = m_.baseDir / fs::path(t.value);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            d_.error(t.pos, what + " " + inQuotes(t.value) + " does not exist (looked for " + path.string() + ")" +
                                nearSource(t.value));
            return {};
        }
        // The file name on disk is converted with the manifest text's position, so a character
        // fault points at the manifest entry.
        TText fileName = t;
        fileName.value = path.filename().string();
        if (auto bytes = ansi(fileName, what + " file name")) {
            name = *bytes;
            // Names are compared case-insensitively, because Windows would treat "SETUP.EXE" and
            // setup.exe as one file beside each other.
            for (const char* taken : {kSetupProgramName, kPackageFileName, kDataFileName})
                if (asciiEqualIgnoringCase(name, taken))
                    d_.error(t.pos, what + " cannot be named " + name + ", which setup itself uses");
            if (what == "picture" && asciiEqualIgnoringCase(name, kReadmeFileName))
                d_.error(t.pos, "picture cannot be named " + std::string(kReadmeFileName) +
                                    ", which setup shows as the read-me");
        }
        return path;
    }

    void checkPicture(const TText& t) {
        // Up to eight leading bytes are read. A file that cannot be opened gives zero bytes, and
        // is reported as neither JPEG nor BMP.
        std::FILE* f = std::fopen(plan_.picture.string().c_str(), "rb");
        unsigned char head[8] = {};
        const std::size_t got = f ? std::fread(head, 1, sizeof head, f) : 0;
        if (f) std::fclose(f);
        const bool jpeg = got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
        const bool bmp = got >= 2 && head[0] == 'B' && head[1] == 'M';
        if (jpeg || bmp) return;
        // PNG is recognised only to give a clearer message. It is still rejected.
        const bool png = got >= 4 && head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
        d_.error(t.pos, "picture " + inQuotes(t.value) + (png ? " is a PNG" : " is neither a JPEG nor a BMP file") +
                            "; setup shows JPEG or BMP");
    }

    // How an existing source is spelled on disk when its letter case differs from what was written
    // (on Windows and macOS it is found either way); empty when it is the same.
    std::string spellingOnDisk(const std::string& written) {
        // The source is rebuilt one part at a time from the manifest's folder. An exact name stops
        // the scan of a folder; otherwise the last case-insensitive match is taken. With
        // "Bin/App.exe" written and "bin" on disk, the result is "bin/App.exe".
        fs::path walked = m_.baseDir;
        fs::path spelled;
        bool differs = false;
        for (const fs::path& part : fs::path(written)) {
            const std::string name = part.string();
            std::string actual = name;
            // ".", ".." and root parts are passed through unchanged. A part found in no form is
            // also kept as written, so only real differences in case make the result non-empty.
            if (name != "." && name != ".." && !part.has_root_path()) {
                std::error_code ec;
                for (fs::directory_iterator it(walked, ec), end; !ec && it != end; it.increment(ec)) {
                    const std::string candidate = it->path().filename().string();
                    if (candidate == name) {
                        actual = name;
                        break;
                    }
                    if (asciiUpperCase(candidate) == asciiUpperCase(name)) actual = candidate;
                }
            }
            differs = differs || actual != name;
            walked /= actual;
            spelled /= actual;
        }
        return differs ? spelled.generic_string() : std::string();
    }

    // ", did you mean ..." for a missing source, from the names in its parent folder.
    std::string nearSource(const std::string& written) {
        // A name that differs only in case is reported before any spelling suggestion, because
        // that is the likelier mistake on a case-sensitive file system.
        const fs::path path = m_.baseDir / fs::path(written);
        std::error_code ec;
        std::vector<std::string> names;
        for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        const std::string name = path.filename().string();
        for (const std::string& n : names)
            if (asciiUpperCase(n) == asciiUpperCase(name)) {
                const fs::path found = fs::path(written).parent_path() / n;
                return "; " + inQuotes(found.generic_string()) + " differs only in letter case";
            }
        const std::string near = closestMatch(name, names);
        if (near.empty()) return {};
        return "; did you mean " + inQuotes((fs::path(written).parent_path() / near).generic_string()) + "?";
    }

    // ---- files ------------------------------------------------------------------------------
    void planFiles(const TFilesEntry& e) {
        // An entry lacking source or "to" is skipped here without a message of its own.
        if (!e.source.present || !e.to.present) return;
        // The destination is checked first, so its faults are reported even when the source fails
        // below.
        std::optional<std::string> to = destination(e.to, "destination");
        if (e.source.value.find('\\') != std::string::npos)
            d_.warning(e.source.pos,
                       "source " + inQuotes(e.source.value) + " contains '\\'; sources are written with '/'");
        // An absolute source would make the manifest work on one machine only, and "/" would
        // have the packager walk the whole file system.
        if (const fs::path written(e.source.value); written.has_root_directory() || written.has_root_name()) {
            d_.error(e.source.pos, "source " + inQuotes(e.source.value) + " must be relative to the manifest's folder");
            return;
        }
        const fs::path source = m_.baseDir / fs::path(e.source.value);
        std::error_code ec;
        const fs::file_status status = fs::status(source, ec);
        // A failed status reads as "does not exist", so an unreadable source gets the
        // missing-source message.
        if (!fs::exists(status)) {
            d_.error(e.source.pos, "source " + inQuotes(e.source.value) + " does not exist (looked for " +
                                       source.string() + ")" + nearSource(e.source.value));
            return;
        }
        if (const std::string onDisk = spellingOnDisk(e.source.value); !onDisk.empty()) {
            d_.error(e.source.pos,
                     "source " + inQuotes(e.source.value) + " is spelled " + inQuotes(onDisk) +
                         " on disk; the letter case must match, or the manifest breaks on a case-sensitive system");
            return;
        }
        // A folder source with 'rename' is reported, but the folder is still planned, so its
        // contents are checked in the same run.
        if (fs::is_directory(status)) {
            if (e.rename.present)
                d_.error(e.rename.pos,
                         "'rename' applies to a single file, but " + inQuotes(e.source.value) + " is a folder");
            plan_.sourceFolders.push_back(fs::weakly_canonical(source, ec));
            planFolderSource(e, source, to);
            return;
        }
        // This is only reported. The single file is still planned, and the exclude masks are
        // ignored.
        if (!e.exclude.empty())
            d_.error(e.exclude.front().pos,
                     "'exclude' applies to a folder, but " + inQuotes(e.source.value) + " is a file");
        std::string name = source.filename().string();
        TSourcePos namePos = e.source.pos;
        if (e.rename.present) {
            name = e.rename.value;
            namePos = e.rename.pos;
        }
        if (auto fault = windowsNameFault(name)) {
            d_.error(namePos, inQuotes(name) + " cannot be a Windows file name: " + *fault);
            return;
        }
        // The name from disk, or the rename, takes the position of the manifest text it came from,
        // so a conversion fault points there.
        TText nameText{name, namePos, true};
        std::optional<std::string> nameBytes = ansi(nameText, "file name " + inQuotes(name));
        // Name checks run even when the destination failed, and only a fully valid file is added.
        if (!to || !nameBytes) return;
        addFile(*to + "\\" + *nameBytes, source, e.source.value, e.pos);
    }

    void planFolderSource(const TFilesEntry& e, const fs::path& root, const std::optional<std::string>& to) {
        std::vector<TExcludeMask> masks;
        for (const TText& t : e.exclude) masks.emplace_back(t.value);
        // used[i] records whether mask i matched anything. A mask that never matched is warned
        // about after the walk.
        std::vector<bool> used(masks.size(), false);
        std::vector<std::pair<std::string, fs::path>> files; // relative path, source
        std::vector<std::string> emptyFolders;               // relative paths
        // The count includes excluded entries. That lets the end tell "everything was excluded"
        // (an error) from "the folder is empty" (a warning).
        std::size_t seen = 0;

        // Every mask is tested, with no early exit, so each mask that matches an entry is marked
        // used even when an earlier one already excluded it.
        auto excluded = [&](const std::string& relative, bool isFolder) {
            bool hit = false;
            for (std::size_t i = 0; i < masks.size(); ++i)
                if (masks[i].matches(relative, isFolder)) used[i] = hit = true;
            return hit;
        };
        // Depth first; a folder's own listing is sorted only at the end, over whole paths.
        std::vector<std::string> pending{""};
        while (!pending.empty()) {
            const std::string folder = pending.back();
            pending.pop_back();
            std::error_code ec;
            bool hasEntries = false;
            // A read error stops this folder's listing. It is reported after the loop, and the
            // other pending folders are still walked.
            for (fs::directory_iterator it(root / fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                const std::string relative = folder.empty() ? name : folder + "/" + name;
                std::error_code sec;
                const bool isLink = it->is_symlink(sec);
                // is_directory follows a link, so a link to a folder has both flags set. It is
                // caught by the warning below instead of being walked.
                const bool isFolder = it->is_directory(sec);
                ++seen;
                if (excluded(relative, isFolder)) continue;
                // Only entries that survive the masks count. A folder whose entries are all
                // excluded is recorded as empty and is still created.
                hasEntries = true;
                if (isFolder && isLink) {
                    d_.warning(e.source.pos, "'" + relative + "' in " + inQuotes(e.source.value) +
                                                 " is a symbolic link to a folder and is not followed; list its target "
                                                 "as its own [[files]] entry");
                } else if (isFolder) {
                    pending.push_back(relative);
                } else if (it->is_regular_file(sec)) {
                    files.emplace_back(relative, it->path());
                } else {
                    d_.warning(e.source.pos,
                               "'" + relative + "' in " + inQuotes(e.source.value) + " is not a regular file; skipped");
                }
            }
            if (ec)
                d_.error(e.source.pos,
                         "cannot read the folder " + (root / fs::path(folder)).string() + ": " + ec.message());
            // The root is never recorded as an empty folder. An empty root is handled below as a
            // whole.
            if (!hasEntries && !folder.empty()) emptyFolders.push_back(folder);
        }
        for (std::size_t i = 0; i < masks.size(); ++i)
            if (!used[i])
                d_.warning(e.exclude[i].pos, "exclude mask " + inQuotes(masks[i].text()) + " matched nothing in " +
                                                 inQuotes(e.source.value));
        if (files.empty() && emptyFolders.empty()) {
            if (seen > 0)
                d_.error(e.source.pos, inQuotes(e.source.value) + " has no files left after its exclude masks");
            else
                d_.warning(e.source.pos, "source folder " + inQuotes(e.source.value) + " is empty");
        }
        // Sorting by relative path makes the order of items and records independent of the order
        // in which the file system lists entries.
        std::sort(files.begin(), files.end());
        std::sort(emptyFolders.begin(), emptyFolders.end());
        // Without a valid destination the folder is still walked, so every source fault is
        // reported, but nothing is added.
        if (!to) return;
        // Each '/'-separated part is checked as a Windows name and converted. "docs/a.txt" with
        // "to" set to "[INSTALLDIR]\doc" becomes "[INSTALLDIR]\doc\docs\a.txt".
        auto target = [&](const std::string& relative) -> std::optional<std::string> {
            std::string out = *to;
            std::size_t start = 0;
            while (start <= relative.size()) {
                const std::size_t slash = std::min(relative.find('/', start), relative.size());
                const std::string part = relative.substr(start, slash - start);
                if (auto fault = windowsNameFault(part)) {
                    d_.error(e.source.pos, inQuotes(relative) + " in " + inQuotes(e.source.value) +
                                               " cannot be installed: " + *fault);
                    return std::nullopt;
                }
                TText partText{part, e.source.pos, true};
                auto bytes = ansi(partText, "the name " + inQuotes(relative) + " in " + inQuotes(e.source.value));
                if (!bytes) return std::nullopt;
                // The column of a name found on disk is not in the manifest: point at the source.
                out += "\\" + *bytes;
                start = slash + 1;
            }
            return out;
        };
        for (const auto& [relative, path] : files)
            if (auto dest = target(relative)) addFile(*dest, path, e.source.value + "/" + relative, e.pos);
        for (const std::string& relative : emptyFolders)
            if (auto dest = target(relative)) addFolderChain(*dest);
    }

    void addFile(const std::string& dest, const fs::path& source, const std::string& label, TSourcePos pos) {
        // The length is checked before the record is added. A clash between destinations is found
        // later, across all entries.
        fitsField(dest, pos, "destination " + inQuotes(ansiToUtf8(dest)));
        // The placeholder usually grows by 20 to 60 characters when it is expanded.
        if (dest.size() > kLongDestination && dest.size() <= kMaxText)
            d_.warning(pos, inQuotes(ansiToUtf8(dest)) + " is " + std::to_string(dest.size()) +
                                " characters before expansion; Windows paths stop at 260");
        installed_.push_back({dest, source, label, pos, false});
    }

    void checkDuplicateDestinations() {
        // This maps each case-folded destination to its first record. Each later record with the
        // same fold is reported against that first one, and all three spellings of a triple are
        // named in pairs.
        std::map<std::string, std::size_t> first;
        for (std::size_t i = 0; i < installed_.size(); ++i) {
            const auto [it, inserted] = first.emplace(foldAnsiCase(installed_[i].destination), i);
            if (inserted) continue;
            const TInstalledFile& a = installed_[it->second];
            const TInstalledFile& b = installed_[i];
            const bool sameCase = a.destination == b.destination;
            d_.error(b.pos, "two files go to " + inQuotes(ansiToUtf8(b.destination)) +
                                (sameCase ? "" : " (Windows ignores letter case)") + ": " + inQuotes(a.sourceLabel) +
                                " (line " + std::to_string(a.pos.line) + ") and " + inQuotes(b.sourceLabel) +
                                " (line " + std::to_string(b.pos.line) + ")");
        }
        // This is built after the clash check. emplace keeps the first spelling, so lookups return
        // the destination as its first [[files]] entry wrote it.
        for (const TInstalledFile& f : installed_) installedByFold_.emplace(foldAnsiCase(f.destination), f.destination);
    }

    // The installed destination that text names, or nothing after reporting.
    std::optional<std::string> installedFile(const TText& t, const std::string& what, const std::string& consequence) {
        // The reference is canonicalised like any destination and then matched case-insensitively.
        // The result is the installed spelling, not the reference's own spelling.
        std::optional<std::string> dest = destination(t, what);
        if (!dest) return std::nullopt;
        const auto it = installedByFold_.find(foldAnsiCase(*dest));
        if (it != installedByFold_.end()) return it->second;
        std::vector<std::string> candidates;
        // All installed destinations are offered for a suggestion, converted back to UTF-8 so that
        // they compare with the text the user wrote.
        for (const auto& [fold, original] : installedByFold_) candidates.push_back(ansiToUtf8(original));
        const std::string near = closestMatch(ansiToUtf8(*dest), candidates);
        d_.error(t.pos, what + " " + inQuotes(t.value) + " is not the destination of any [[files]] entry" +
                            consequence + (near.empty() ? "" : "; did you mean " + inQuotes(near) + "?"));
        return std::nullopt;
    }

    void planMain() {
        const TText& main = m_.product.main;
        if (!main.present) return;
        // Every record with this destination is flagged; clashes were already reported.
        // mainDestination_ later becomes the default uninstall icon.
        if (auto dest = installedFile(main, "main", "")) {
            mainDestination_ = *dest;
            for (TInstalledFile& f : installed_)
                if (f.destination == *dest) f.isMain = true;
        }
    }

    // ---- folders ----------------------------------------------------------------------------
    void planFolder(const TFolderEntry& e) {
        if (!e.path.present) return;
        if (auto dest = destination(e.path, "folder")) {
            // Only a folder that fits the package field is recorded.
            if (fitsField(*dest, e.path.pos, "folder")) addFolderChain(*dest);
        }
    }

    // The folder and its parents up to its placeholder's folder ([INSTALLDIR] itself included).
    void addFolderChain(std::string folder) {
        // "[INSTALLDIR]\a\b" records "[INSTALLDIR]\a\b", then "[INSTALLDIR]\a", then
        // "[INSTALLDIR]". For any other placeholder the placeholder's folder itself is not
        // recorded, since the system already provides it.
        while (true) {
            const std::size_t slash = folder.rfind('\\');
            if (slash == std::string::npos) {
                if (folder == "[INSTALLDIR]") folders_.emplace(foldAnsiCase(folder), folder);
                return;
            }
            // emplace keeps the first spelling for a folded name, so later spellings of the same
            // folder add nothing.
            folders_.emplace(foldAnsiCase(folder), folder);
            folder.resize(slash);
        }
    }

    // ---- registry ---------------------------------------------------------------------------
    void planRegistry(const TRegistryEntry& e) {
        if (!e.key.present) return;
        std::optional<std::string> key = registryKey(e.key);
        const bool isValue = e.name.present;
        // An entry without a name creates a key only. A stray kind or data is reported, but the
        // key is still added when it is valid.
        if (!isValue) {
            if (e.kind.present || e.hasData)
                d_.error(e.kind.present ? e.kind.pos : e.dataPos, "'kind' and 'data' need a 'name'",
                         "for the key's default value write name = \"(Default)\"");
            if (key) addRegistry(e.pos, {rrKey, rvNone, *key, ""}, *key, "");
            return;
        }
        std::optional<std::string> name = ansi(e.name, "value name");
        if (name && name->find('\\') != std::string::npos) {
            d_.error(e.name.pos,
                     "value name " + inQuotes(e.name.value) + " cannot contain '\\'; put the path in 'key'");
            // The name is dropped so no value is written, but the kind and data checks below still
            // run and report their own faults.
            name.reset();
        }
        std::int32_t kind = rvString;
        std::string kindWord = "string";
        if (e.kind.present) {
            static const std::map<std::string, std::int32_t> kinds = {{"string", rvString},
                                                                      {"number", rvNumber},
                                                                      {"binary", rvBinaryDigits},
                                                                      {"multi-string", rvMultiString},
                                                                      {"expandable-string", rvExpandString}};
            const auto it = kinds.find(e.kind.value);
            if (it == kinds.end()) {
                const std::string lowered = asciiLowerCase(e.kind.value);
                std::string hint;
                // The hints turn the Windows registry type names, in any case, into this
                // manifest's words. The first matching substring decides.
                if (lowered.find("dword") != std::string::npos || lowered == "reg_dword")
                    hint = " (a DWORD is \"number\")";
                else if (lowered.find("expand") != std::string::npos)
                    hint = " (REG_EXPAND_SZ is \"expandable-string\")";
                else if (lowered.find("multi") != std::string::npos)
                    hint = " (REG_MULTI_SZ is \"multi-string\")";
                else if (lowered.find("sz") != std::string::npos)
                    hint = " (REG_SZ is \"string\")";
                d_.error(e.kind.pos, "unknown kind " + inQuotes(e.kind.value) +
                                         "; use string, number, binary, multi-string or expandable-string" + hint);
                return;
            }
            kind = it->second;
            kindWord = it->first;
        }
        // "(Default)" is matched exactly as written. Another spelling is an ordinary value name.
        if (name && *name == "(Default)" && kind != rvString) {
            d_.error(
                e.kind.pos,
                "'(Default)' can only be of kind \"string\"; other kinds create a value literally named (Default)");
            return;
        }
        if (!e.hasData) {
            d_.error(e.pos, "this [[registry]] value " + inQuotes(e.name.value) + " has no 'data'",
                     "write data = \"\" for an empty value");
            return;
        }
        // Data is checked even when the key or name failed, so one run reports all three. The
        // value is added only when all three are valid.
        std::optional<std::string> data = registryData(e, kind, kindWord);
        if (!key || !name || !data) return;
        // The record stores the key and name joined by '\'. That joined path is what must fit the
        // package field.
        const std::string path = *key + "\\" + *name;
        fitsField(path, e.key.pos, "key and value name");
        fitsField(*data, e.dataPos, "data");
        addRegistry(e.pos, {rrValue, kind, path, *data}, *key, *name);
    }

    std::optional<std::string> registryData(const TRegistryEntry& e, std::int32_t kind, const std::string& kindWord) {
        if (kind == rvNumber) {
            std::int64_t value = 0;
            // A number must come as an unquoted integer. A quoted one is refused, and parsing it
            // only chooses the hint: "800" gets "write data = 800".
            if (e.dataInteger) {
                value = *e.dataInteger;
            } else {
                std::int64_t parsed = 0;
                const std::string& s = e.data.value;
                const auto r = std::from_chars(s.data(), s.data() + s.size(), parsed);
                const bool isNumber = r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
                d_.error(e.dataPos, "'data' of a number value must be an integer, not a string",
                         isNumber ? "write data = " + s : "write a decimal integer without quotes, such as data = 800");
                return std::nullopt;
            }
            // The accepted range is -2147483648 to 4294967295, so both signed and unsigned 32-bit
            // spellings of the same bits pass.
            if (value < INT32_MIN || value > static_cast<std::int64_t>(UINT32_MAX)) {
                d_.error(e.dataPos, std::to_string(value) + " does not fit a 32-bit number (" +
                                        std::to_string(INT32_MIN) + " to " + std::to_string(UINT32_MAX) + ")");
                return std::nullopt;
            }
            // Setup converts the text as a signed 32-bit number: 4294967295 becomes -1, the same bits.
            return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
        }
        // Every kind except number refuses an unquoted integer and suggests quoting it.
        if (e.dataInteger) {
            d_.error(e.dataPos, "'data' of a " + kindWord + " value must be a string, not an integer",
                     "write data = \"" + std::to_string(*e.dataInteger) + "\"");
            return std::nullopt;
        }
        if (kind == rvBinaryDigits) {
            const std::string& s = e.data.value;
            // Digits are checked first, so "0101x" is reported at the 'x': its index 4 plus one
            // for the quote, added to the data's column.
            const std::size_t bad = s.find_first_not_of("01");
            if (bad != std::string::npos) {
                TSourcePos at = e.dataPos;
                at.column += 1 + static_cast<int>(bad);
                d_.error(at, "binary data " + inQuotes(s) + " may hold only the digits 0 and 1");
                return std::nullopt;
            }
            if (s.size() > 8) {
                d_.error(e.dataPos, "binary data has " + std::to_string(s.size()) +
                                        " digits; a binary value holds one byte (at most 8)");
                return std::nullopt;
            }
            if (s.empty()) {
                d_.error(e.dataPos, "binary data is empty; write the byte's bits, such as \"00000101\"");
                return std::nullopt;
            }
            return s;
        }
        // Only string-like kinds reach this point. Bracketed words are checked before the
        // conversion to Windows-1252.
        checkPlaceholdersInData(e.data.value, e.dataPos);
        return ansi(e.data, "data");
    }

    // Setup expands a placeholder only at the very start of a value and writes any other bracketed
    // word as it stands: '"[INSTALLDIR]\app.exe" "%1"' or a misspelt '[INSTALLPATH]' would reach the
    // registry literally. A word in capitals is taken for a meant placeholder; others ("[General]")
    // are ordinary text.
    void checkPlaceholdersInData(const std::string& data, TSourcePos dataPos) {
        // Each '[' is examined in turn. The first one with no ']' after it ends the scan, since no
        // later '[' could close either.
        for (std::size_t open = data.find('['); open != std::string::npos; open = data.find('[', open + 1)) {
            const std::size_t close = data.find(']', open + 1);
            if (close == std::string::npos) return;
            const std::string word = data.substr(open + 1, close - open - 1);
            const bool wordLike = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            });
            // A word with anything but letters, digits and '_' is ordinary text, such as "[a b]"
            // or "[x.y]".
            if (!wordLike) continue;
            const std::string written = data.substr(open, close - open + 1);
            // Placeholders are matched case-insensitively, so a lower-case "[installdir]" in
            // mid-value is also reported as one that will not expand.
            const bool known = std::any_of(std::begin(kPlaceholders), std::end(kPlaceholders),
                                           [&](const char* p) { return asciiUpperCase(written) == p; });
            TSourcePos at = dataPos;
            at.column += 1 + static_cast<int>(open);
            if (known && open > 0)
                d_.error(at,
                         "setup expands a placeholder only at the start of a value; " + inQuotes(written) +
                             " here would be written as it stands",
                         "start the value with it, or write the folder's path in full");
            else if (!known && asciiUpperCase(word) == word &&
                     std::any_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                d_.error(at, inQuotes(written) + " is not a placeholder; setup would write it as it stands",
                         "did you mean " + inQuotes(nearestPlaceholder(written)) + "?");
        }
    }

    // The key path with the root's full name, or nothing after reporting.
    std::optional<std::string> registryKey(const TText& t) {
        std::optional<std::string> bytes = ansi(t, "registry key");
        if (!bytes) return std::nullopt;
        std::string path = *bytes;
        // The root is everything before the first '\', or the whole text when there is none. It is
        // compared in capitals with both long and short names.
        const std::size_t slash = path.find('\\');
        const std::string root = asciiUpperCase(path.substr(0, slash));
        const TRegistryRoot* found = nullptr;
        for (const TRegistryRoot& r : kRegistryRoots)
            if (root == r.longName || root == r.shortName) found = &r;
        if (found == nullptr) {
            d_.error(t.pos,
                     "registry key " + inQuotes(t.value) +
                         " must start with HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS or "
                         "HKEY_CURRENT_CONFIG (or HKCR, HKCU, HKLM, HKU, HKCC)");
            return std::nullopt;
        }
        // "hkcu\Software\X\" gives the sub-path "Software\X", and the full key becomes
        // "HKEY_CURRENT_USER\Software\X".
        std::string sub = slash == std::string::npos ? "" : path.substr(slash + 1);
        while (!sub.empty() && sub.back() == '\\') sub.pop_back();
        if (sub.empty()) {
            d_.error(t.pos,
                     "registry key " + inQuotes(t.value) + " names a root key; the package writes below a root only");
            return std::nullopt;
        }
        // Trailing '\' were trimmed above, so any empty name left must be leading or doubled.
        if (sub.find("\\\\") != std::string::npos || sub.front() == '\\') {
            d_.error(t.pos, "registry key " + inQuotes(t.value) + " has an empty key name between two '\\'");
            return std::nullopt;
        }
        const std::string full = std::string(found->longName) + "\\" + sub;
        if (scope_ == TProductScope::user && found->handle != kRootCurrentUser) {
            // HKEY_CLASSES_ROOT writes new keys under HKEY_LOCAL_MACHINE\SOFTWARE\Classes; HKEY_USERS
            // holds other users; HKEY_CURRENT_CONFIG is part of HKEY_LOCAL_MACHINE.
            d_.error(t.pos,
                     "a per-user product cannot write under " + std::string(found->longName) +
                         ": a user without administrator rights cannot write there",
                     found->handle == kRootClassesRoot
                         ? "write file types and classes under 'HKCU\\Software\\Classes'"
                         : "write under HKEY_CURRENT_USER (HKCU), or make the product scope = \"machine\"");
            return std::nullopt;
        }
        // Appending '\' lets "SOFTWARE" alone match as well as "SOFTWARE\Vendor". This is only a
        // warning.
        if (found->handle == kRootLocalMachine && !asciiUpperCase(sub + "\\").starts_with("SOFTWARE\\"))
            d_.warning(t.pos, inQuotes(ansiToUtf8(full)) + " is outside HKEY_LOCAL_MACHINE\\SOFTWARE");
        if (productNameOk_) {
            // The comparison is in capitals, so the uninstall key, or any key below it, is refused
            // in any spelling. It is checked only once the product name is known to be good.
            const std::string entry = asciiUpperCase(uninstallKeyBase(scope_) + plan_.package.header.productName);
            const std::string folded = asciiUpperCase(full);
            if (folded == entry || folded.starts_with(entry + "\\"))
                d_.error(t.pos, "the uninstall entry's key is written by the packager; set its values in [uninstall]");
        }
        fitsField(full, t.pos, "registry key");
        return full;
    }

    void addRegistry(TSourcePos pos, const TRegistryRecord& record, const std::string& key, const std::string& name) {
        // Keys and names are compared in capitals, so two spellings of one value or key count as
        // the same.
        const std::string keyFold = asciiUpperCase(key);
        if (record.type == rrValue) {
            // This maps "KEY\NAME" in capitals to the manifest line that wrote it, so a second
            // write of the value names the first.
            const auto [it, inserted] = values_.emplace(keyFold + "\\" + asciiUpperCase(name), pos.line);
            if (!inserted) {
                d_.error(pos, "the value " + inQuotes(ansiToUtf8(key + "\\" + name)) + " is already written at line " +
                                  std::to_string(it->second));
                return;
            }
            // The first value under a key creates the key's record right before it, so setup makes
            // the key before writing into it.
            if (keysWritten_.insert(keyFold).second) registry_.push_back({rrKey, rvNone, key, ""});
        } else if (!keysWritten_.insert(keyFold).second) {
            d_.warning(pos, "the key " + inQuotes(ansiToUtf8(key)) + " is already created by an earlier entry");
            return;
        }
        registry_.push_back(record);
    }

    // ---- shortcuts --------------------------------------------------------------------------
    void planShortcut(const TShortcutEntry& e) {
        // The target lookup and the name checks are independent, so both are reported in one run.
        // The record needs both.
        if (!e.name.present || !e.target.present) return;
        std::optional<std::string> target =
            installedFile(e.target, "shortcut target", "; setup would skip the shortcut silently");
        std::optional<std::string> name = ansi(e.name, "shortcut name");
        if (name) {
            if (auto fault = windowsNameFault(*name)) {
                d_.error(e.name.pos, "shortcut name " + inQuotes(e.name.value) + ": " + *fault);
                name.reset();
            } else if (productNameOk_ && foldAnsiCase(*name) == foldAnsiCase(plan_.package.header.productName)) {
                d_.error(e.name.pos,
                         "shortcut name " + inQuotes(e.name.value) + " is already taken by the main shortcut");
                name.reset();
            } else if (const auto [it, inserted] = shortcutNames_.emplace(foldAnsiCase(*name), e.name.pos.line);
                       !inserted) {
                d_.error(e.name.pos, "shortcut name " + inQuotes(e.name.value) + " is already used at line " +
                                         std::to_string(it->second));
                name.reset();
            } else {
                const std::string& folder = plan_.package.header.programFolderName.empty()
                                                ? plan_.package.header.productName
                                                : plan_.package.header.programFolderName;
                // This uses the same estimate as the main shortcut, with this shortcut's name in
                // place of the product name.
                const std::size_t link = programsFolderLength() + 1 + folder.size() + 1 + name->size() + 4;
                if (link > kMaxPath)
                    d_.error(e.name.pos, "the shortcut's path would be about " + std::to_string(link) +
                                             " characters; Windows paths stop at 260");
            }
        }
        if (target && name) shortcuts_.push_back({*target, *name});
    }

    // ---- uninstall entry --------------------------------------------------------------------
    void planUninstallEntry() {
        const TUninstallSection& u = m_.uninstall;
        if (u.icon.present) {
            TText path = u.icon;
            std::string index;
            // A trailing ",<digits>" is taken as an icon index. "app.exe,-2" looks up "app.exe"
            // and appends ",-2" to the installed destination.
            const std::size_t comma = path.value.rfind(',');
            if (comma != std::string::npos &&
                path.value.find_first_not_of("-0123456789", comma + 1) == std::string::npos) {
                index = path.value.substr(comma);
                path.value.resize(comma);
            }
            if (auto dest = installedFile(path, "icon", "")) icon_ = *dest + index;
        } else if (!mainDestination_.empty()) {
            // Without an explicit icon, the main program's destination serves as the icon, with no
            // index.
            icon_ = mainDestination_;
        }
        // An optional text is converted and length-checked. An absent or faulty text becomes
        // empty, which assemble then leaves out.
        auto optionalText = [&](const TText& t, const std::string& what) -> std::string {
            if (!t.present) return {};
            auto bytes = ansi(t, what);
            if (bytes) fitsField(*bytes, t.pos, what);
            return bytes.value_or("");
        };
        publisherUrl_ = optionalText(u.publisherUrl, "publisher_url");
        helpUrl_ = optionalText(u.helpUrl, "help_url");
        // version_ was converted in planProduct. Its length is checked here, next to the other
        // uninstall entry texts.
        fitsField(version_, m_.product.version.pos, "version");
        if (productNameOk_) {
            const std::string key = uninstallKeyBase(scope_) + plan_.package.header.productName;
            // The product name is checked with the longest fixed suffix that assemble appends to
            // the uninstall key.
            fitsField(key + "\\InstallLocation", m_.product.name.pos,
                      "the uninstall entry's key (with the product name)");
        }
    }

    // A file installed where a folder must be: a [[folders]] entry, an empty source folder or the
    // folder of another installed file. Windows cannot have both.
    void checkFilesAgainstFolders() {
        // The folders include those recorded so far, plus every parent of every installed file. A
        // file whose destination equals any of them clashes.
        std::map<std::string, std::string> folders = folders_;
        for (const TInstalledFile& f : installed_)
            for (std::string folder = f.destination; folder.rfind('\\') != std::string::npos;) {
                folder.resize(folder.rfind('\\'));
                folders.emplace(foldAnsiCase(folder), folder);
            }
        for (const TInstalledFile& f : installed_)
            if (folders.contains(foldAnsiCase(f.destination)))
                d_.error(f.pos, inQuotes(f.sourceLabel) + " is installed as " + inQuotes(ansiToUtf8(f.destination)) +
                                    ", which is also a folder of this package");
    }

    // ---- assembly ---------------------------------------------------------------------------
    void assemble() {
        // No records are built when any error was reported. The plan then keeps only what
        // planProduct and the other checks filled in.
        if (d_.hasErrors()) return;
        TPackage& p = plan_.package;
        // [INSTALLDIR] always gets a folder record, and so does each file's folder with its
        // parents, so setup creates every folder before copying into it.
        addFolderChain("[INSTALLDIR]");
        for (const TInstalledFile& f : installed_) addFolderChain(f.destination.substr(0, f.destination.rfind('\\')));
        // The map is ordered by folded name, and a parent is a prefix of its children, so parents
        // are emitted before children.
        for (const auto& [fold, folder] : folders_) p.files.push_back({frFolder, 0, folder});

        std::map<std::string, std::int32_t> itemBySource;
        std::uint64_t installedBytes = 0;
        for (const TInstalledFile& f : installed_) {
            std::error_code ec;
            // Files with the same canonical source share one item, so its data is stored once. The
            // main program always gets an item of its own.
            const std::string key = f.isMain ? std::string() : fs::weakly_canonical(f.source, ec).string();
            std::int32_t number = 0;
            if (const auto it = itemBySource.find(key); !key.empty() && it != itemBySource.end()) {
                number = it->second;
            } else {
                TPlannedItem item;
                // Items are numbered from 1 in order of first use. The index lookup below relies
                // on number - 1 being the item's position.
                item.number = static_cast<std::int32_t>(plan_.items.size() + 1);
                item.source = f.source;
                item.size = fs::file_size(f.source, ec);
                if (!ec) item.modifiedUnix = fileTimeUnix(f.source, ec);
                if (ec) {
                    d_.error(f.pos, "cannot read " + f.source.string() + ": " + ec.message());
                    // A file that cannot be read is reported and gets no file record. The error
                    // then stands for the whole build.
                    continue;
                }
                // sourceDateEpoch caps modification times: a later time becomes the epoch value,
                // and an earlier one is kept.
                if (options_.sourceDateEpoch && item.modifiedUnix > *options_.sourceDateEpoch)
                    item.modifiedUnix = *options_.sourceDateEpoch;
                plan_.items.push_back(item);
                number = item.number;
                if (!key.empty()) itemBySource.emplace(key, number);
            }
            // Every installed copy is counted, so a source shared by two destinations adds its
            // size twice.
            installedBytes += plan_.items[static_cast<std::size_t>(number - 1)].size;
            p.files.push_back({frFile, number, f.destination});
            if (f.isMain) p.header.mainItemNumber = number;
        }
        p.header.itemCount = static_cast<std::int32_t>(plan_.items.size());

        p.registry = registry_;
        const std::string key = uninstallKeyBase(scope_) + p.header.productName;
        // The uninstall key and its values follow the manifest's registry records, in the order of
        // the calls below.
        p.registry.push_back({rrKey, rvNone, key, ""});
        auto value = [&](const char* name, std::int32_t kind, const std::string& data) {
            p.registry.push_back({rrValue, kind, key + "\\" + name, data});
        };
        if (!version_.empty()) value(uninstall_value::kDisplayVersion, rvString, version_);
        value(uninstall_value::kPublisher, rvString, p.header.publisherName);
        if (!icon_.empty()) value(uninstall_value::kDisplayIcon, rvString, icon_);
        value(uninstall_value::kInstallLocation, rvString, "[INSTALLDIR]");
        // The size is in KiB, rounded up: 1025 bytes become 2, and 0 bytes stay 0.
        value(uninstall_value::kEstimatedSize, rvNumber, std::to_string((installedBytes + 1023) / 1024));
        if (!publisherUrl_.empty()) value(uninstall_value::kUrlInfoAbout, rvString, publisherUrl_);
        if (!helpUrl_.empty()) value(uninstall_value::kHelpLink, rvString, helpUrl_);
        // NoModify and NoRepair are written unless the manifest explicitly sets them to false.
        if (!m_.uninstall.noModify.present || m_.uninstall.noModify.value)
            value(uninstall_value::kNoModify, rvNumber, "1");
        if (!m_.uninstall.noRepair.present || m_.uninstall.noRepair.value)
            value(uninstall_value::kNoRepair, rvNumber, "1");
        // This is checked after the value was added. The error still marks the build as failed.
        if ((installedBytes + 1023) / 1024 > static_cast<std::uint64_t>(INT32_MAX))
            d_.error(m_.product.pos, "the product is larger than an EstimatedSize value can say (2 TiB)");

        p.shortcuts = shortcuts_;
        // The counts are taken last, after every record is in place.
        p.header.fileRecordCount = static_cast<std::int32_t>(p.files.size());
        p.header.registryRecordCount = static_cast<std::int32_t>(p.registry.size());
    }

    const TManifest& m_;
    const TPlanOptions& options_;
    TDiagnostics& d_;
    TBuildPlan plan_;
    // This is set only by planProduct. Every check that builds a path or key from the product name
    // tests it first.
    bool productNameOk_ = false;
    TProductScope scope_ = TProductScope::machine;
    // These hold Windows-1252 texts kept for the uninstall entry. Any of them may be empty when
    // absent or faulty.
    std::string version_, icon_, publisherUrl_, helpUrl_, mainDestination_;
    std::vector<TInstalledFile> installed_;
    // This maps a folded destination to the spelling of its first installed record. It is filled
    // once, after the clash check.
    std::map<std::string, std::string> installedByFold_;
    std::map<std::string, std::string> folders_; // folded -> as written; sorted, so parents come first
    std::vector<TRegistryRecord> registry_;
    // These are the folded keys that already have a key record in registry_.
    std::set<std::string> keysWritten_;
    // This maps "KEY\NAME" in capitals to the manifest line of the value's first write.
    std::map<std::string, int> values_;
    // This maps a folded shortcut name to the manifest line that first used it.
    std::map<std::string, int> shortcutNames_;
    std::vector<TShortcutRecord> shortcuts_;
};

} // namespace

// Each call uses a new planner. The diagnostics collect every fault, and the returned plan is
// complete only when they hold no errors.
TBuildPlan planPackage(const TManifest& manifest, const TPlanOptions& options, TDiagnostics& diagnostics) {
    return TPlanner(manifest, options, diagnostics).run();
}

} // namespace tarnwick::pack
