/*
 * Builds the starter manifest for tarnwick-pack init. It scans a folder recursively for .exe
 * files, skipping earlier setup output, and starterLayout picks the source folder and the
 * candidate programs. The product name is made from the folder's own name, and the text is written
 * to tarnwick.toml in that folder. writeStarterManifest returns 0 on success, or 1 after printing
 * the reason to err.
 */
#include "init_command.h"

#include "core/ascii_text.h"
#include "cp1252.h"
#include "inspect_command.h"
#include "output_folder.h"

#include <algorithm>
#include <fstream>
#include <ostream>

namespace tarnwick::pack {

namespace fs = std::filesystem;

namespace {

// A product name Windows and the package accept: Windows-1252 letters, none of \ / : * ? " < > |.
std::string productNameFrom(const std::string& folderName) {
    std::string name;
    for (std::size_t i = 0; i < folderName.size();) {
        // The lead byte gives the UTF-8 sequence length ("é" is two bytes); ASCII and stray
        // continuation bytes take one.
        std::size_t length = 1;
        const unsigned char lead = static_cast<unsigned char>(folderName[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        const std::string character = folderName.substr(i, length);
        // Each character is kept only if it converts to Windows-1252 and is not a forbidden one,
        // otherwise it becomes "_": "Tools:Δ" gives "Tools__".
        const bool fits =
            !utf8ToAnsi(character).fault && std::string("\\/:*?\"<>|").find(character) == std::string::npos;
        name += fits ? character : "_";
        i += length;
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name.empty() ? "My Product" : name;
}

std::string windowsPath(std::string relative) {
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return relative;
}

} // namespace

TStarterLayout starterLayout(std::vector<std::string> programs) {
    // Sorting makes the result independent of directory order, and min_element then picks the
    // alphabetically first of the shallowest programs.
    std::sort(programs.begin(), programs.end());
    const auto depth = [](const std::string& p) { return std::count(p.begin(), p.end(), '/'); };
    const auto shallowest =
        std::min_element(programs.begin(), programs.end(),
                         [&](const std::string& a, const std::string& b) { return depth(a) < depth(b); });
    TStarterLayout layout;
    if (shallowest != programs.end() && depth(*shallowest) > 0) {
        // No program at the top: the folder holding the shallowest ones is the product (a build's
        // output such as build/release), when they all sit in that one folder.
        const std::string folder = shallowest->substr(0, shallowest->rfind('/'));
        // Deeper programs may sit anywhere, but every program at the shallowest depth must share
        // the folder. With "build/release/app.exe" and "build/release/redist/vc.exe" the folder is
        // build/release and the programs become "app.exe" and "redist/vc.exe".
        const bool oneFolder = std::all_of(programs.begin(), programs.end(), [&](const std::string& p) {
            return depth(p) > depth(*shallowest) || p.substr(0, p.rfind('/')) == folder;
        });
        if (oneFolder) {
            layout.source = folder;
            std::vector<std::string> inside;
            for (const std::string& p : programs)
                if (p.starts_with(folder + "/")) inside.push_back(p.substr(folder.size() + 1));
            programs = inside;
        }
    }
    // A program at the top wins over programs in subfolders (tools, redistributables).
    std::vector<std::string> top;
    std::copy_if(programs.begin(), programs.end(), std::back_inserter(top),
                 [](const std::string& p) { return p.find('/') == std::string::npos; });
    // With no program at the top, every remaining program stays a candidate.
    layout.programs = top.empty() ? programs : top;
    return layout;
}

std::string starterManifest(const std::string& folderName, const TStarterLayout& layout) {
    const std::vector<std::string>& programs = layout.programs;
    const std::string name = productNameFrom(folderName);
    std::string m;
    m += "# The manifest of " + name + "'s setup, made by tarnwick-pack init.\n";
    m += "# Build it with:   tarnwick-pack build tarnwick.toml -o '../" + name + " Setup'\n";
    m += "# Check the result: tarnwick-pack verify '../" + name + " Setup'\n";
    m += "# Every key is described in docs/manifest.md. Paths of sources are relative to this file and\n";
    m += "# written with '/'; destinations start with [INSTALLDIR], [PROGRAMFILES], [SYSTEMDIR] or [WINDIR]\n";
    m += "# and are written in single quotes, so a '\\' needs no escape.\n\n";
    m += "[product]\n";
    m += "name        = " + tomlString(name) + "\n";
    m += "publisher   = 'My Company'                # names HKLM\\SOFTWARE\\<publisher>\\<name>; shown in the list of "
         "programs\n";
    m += "version     = '1.0'\n";
    m += "destination = " + tomlString("[PROGRAMFILES]\\" + productNameFrom(name)) + "\n";
    m += "# start_menu = " + tomlString(name) + "   # the Programs menu folder (default: the name)\n";
    m += "# picture   = 'art/intro.jpg'            # JPEG or BMP shown on the first page\n";
    m += "# readme    = 'readme.txt'               # offered to the user at the end\n";
    m += "# icon      = 'art/app.ico'              # setup.exe's icon (.ico)\n";
    // Only a single candidate becomes main; otherwise main stays commented out, with the
    // candidates listed.
    if (programs.size() == 1) {
        m += "main        = " + tomlString("[INSTALLDIR]\\" + windowsPath(programs.front())) + "\n";
    } else {
        m += "# main      = '[INSTALLDIR]\\program.exe'  # the program the main shortcut starts";
        if (programs.empty()) {
            m += "; no .exe found\n";
        } else {
            m += "; one of:\n";
            for (const std::string& p : programs) m += "#   " + tomlString("[INSTALLDIR]\\" + windowsPath(p)) + "\n";
        }
    }
    m += "\n[uninstall]                                # extra fields of the entry in the list of programs\n";
    m += "# publisher_url = 'https://example.com'\n";
    m += "# help_url      = 'https://example.com/support'\n";
    // Packaging the whole folder would take in the manifest too, so it is excluded.
    if (layout.source == ".") {
        m += "\n[[files]]                                  # this whole folder, recursively\n";
        m += "source  = '.'\n";
        m += "to      = '[INSTALLDIR]'\n";
        m += "exclude = ['tarnwick.toml']              # masks: *.pdb, logs/ (folders), docs/**/draft*\n";
    } else {
        m += "\n[[files]]                                  # the folder with the programs, recursively\n";
        m += "source  = " + tomlString(layout.source) + "\n";
        m += "to      = '[INSTALLDIR]'\n";
        m += "# exclude = ['*.pdb']                    # masks: *.pdb, logs/ (folders), docs/**/draft*\n";
    }
    m += "\n# [[registry]]\n# key  = 'HKCU\\Software\\My Company\\" + name + "'\n# name = 'Language'\n# data = 'en'\n";
    m += "\n# [[shortcuts]]                            # more shortcuts in the program folder\n";
    m += "# name   = 'Read Me'\n# target = '[INSTALLDIR]\\readme.txt'\n";
    return m;
}

int writeStarterManifest(const fs::path& dir, bool force, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    // Errors land in ec, so a path that cannot be checked is reported as not a folder.
    if (!fs::is_directory(dir, ec)) {
        err << "tarnwick-pack: " << dir.string() << " is not a folder\n";
        return 1;
    }
    const fs::path manifest = dir / "tarnwick.toml";
    // Without force, an existing manifest is never overwritten.
    if (fs::exists(manifest, ec) && !force) {
        err << "tarnwick-pack: " << manifest.string() << " already exists (--force replaces it)\n";
        return 1;
    }
    std::vector<std::string> programs;
    // An iteration error in ec ends the scan, while per-entry checks use fileError so one
    // unreadable entry is just skipped.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (it->is_directory(fileError) && isEarlierSetupFolder(it->path())) {
            // disable_recursion_pending keeps the iterator from descending into this folder.
            it.disable_recursion_pending(); // an earlier build's output is not the product
            continue;
        }
        const std::string extension = it->path().extension().string();
        // The extension check ignores case, so ".EXE" counts; generic_string gives the '/'
        // separators that starterLayout splits on.
        if (it->is_regular_file(fileError) && asciiEqualIgnoringCase(extension, ".exe") &&
            !isSingleFileSetup(it->path()))
            programs.push_back(fs::relative(it->path(), dir).generic_string());
    }
    const TStarterLayout layout = starterLayout(programs);
    // Resolves "." and ".." so that running in the folder itself still yields its real name for
    // the product.
    const fs::path absolute = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    std::ofstream file(manifest, std::ios::binary);
    file << starterManifest(absolute.filename().string(), layout);
    // Closing before the check makes a failed final flush show up in the stream state.
    file.close();
    if (!file) {
        err << "tarnwick-pack: cannot write " << manifest.string() << '\n';
        return 1;
    }
    out << "wrote " << manifest.string() << ": the files of "
        << (layout.source == "." ? "this folder" : layout.source + "/")
        << (layout.programs.size() == 1 ? ", main program " + layout.programs.front() : std::string()) << '\n';
    return 0;
}

} // namespace tarnwick::pack
