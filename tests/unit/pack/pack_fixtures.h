// A product folder on disk for the packager's tests: a few files, a stand-in stub, and helpers to
// write a manifest beside them and run the packager.
#pragma once

#include "pe_fixtures.h"
#include "support/test_files.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace packtest {

namespace fs = std::filesystem;

using tarnwick::test_support::readFile;
using tarnwick::test_support::writeFile;

// The smallest program the packager takes for the given machine (0x8664 x64, 0x014C x86): the
// headers and one code section (pe_fixtures.h), which setup.exe's resources are written into.
inline std::string fakeProgram(unsigned machine) {
    const std::vector<unsigned char> bytes = minimalProgram(machine == 0x8664);
    return std::string(bytes.begin(), bytes.end());
}

class TProductFolder {
public:
    explicit TProductFolder(const std::string& name) {
        root_ =
            fs::temp_directory_path() / ("tarnwick-pack-test-" + name + "-" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::remove_all(root_);
        writeFile(root_ / "app" / "readme.txt", "Read me\r\n");
        writeFile(root_ / "app" / "docs" / "guide.txt", "A guide\r\n");
        writeFile(root_ / "app" / "docs" / "api" / "index.html", "<html></html>");
        writeFile(root_ / "app" / "prog.pdb", "symbols");
        writeFile(root_ / "app" / "prog.exe", fakeProgram(0x8664) + std::string(5000, 'x'));
        writeFile(root_ / "art" / "intro.jpg", "\xFF\xD8\xFF\xE0 not really a picture");
        writeFile(root_ / "art" / "intro.png", "\x89PNG\r\n\x1A\n");
        writeFile(root_ / "LICENSE", "License text\n");
        const auto icon = [](const std::vector<TFixtureImage>& images) {
            const std::vector<unsigned char> bytes = makeIco(images);
            return std::string(bytes.begin(), bytes.end());
        };
        writeFile(root_ / "icons" / "app.ico", icon({bitmapImage(16, 16), bitmapImage(32, 32), pngImage(256, 256)}));
        writeFile(root_ / "icons" / "small-png.ico", icon({bitmapImage(16, 16), pngImage(32, 32)}));
        writeFile(root_ / "icons" / "huge.ico", icon({bitmapImage(16, 16)}));
        fs::resize_file(root_ / "icons" / "huge.ico", 2 * 1024 * 1024); // sparse where the system can
        fs::create_directories(root_ / "app" / "logs");
        writeFile(root_ / "stubs" / "x64" / "setup.exe", fakeProgram(0x8664));
        writeFile(root_ / "stubs" / "x86" / "setup.exe", fakeProgram(0x014C));
        // Fixed times, so the data archive does not depend on when the test runs. Files only:
        // Windows opens a folder for its time only with backup semantics, which the library lacks.
        for (const auto& entry : fs::recursive_directory_iterator(root_))
            if (entry.is_regular_file())
                fs::last_write_time(entry.path(), fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{
                                                      std::chrono::sys_days{std::chrono::year{2024} / 5 / 17}}));
    }
    ~TProductFolder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }
    fs::path manifest(const std::string& text, const std::string& name = "tarnwick.toml") const {
        writeFile(root_ / name, text);
        return root_ / name;
    }

private:
    fs::path root_;
};

// A complete manifest over TProductFolder's files, using every part of the schema.
inline const char* kFullManifest = R"M([product]
name        = "Tarnwick Sample"
publisher   = "Example Software Ltd"
version     = "2.4.1"
destination = '[PROGRAMFILES]\Tarnwick Sample'
start_menu  = "Sample Tools"
picture     = "art/intro.jpg"
readme      = "app/readme.txt"
main        = '[INSTALLDIR]\prog.exe'

[uninstall]
publisher_url = "https://example.com/sample"
help_url      = "https://example.com/support"

[[files]]
source  = "app"
to      = '[INSTALLDIR]'
exclude = ["*.pdb", "docs/api/"]

[[files]]
source = "LICENSE"
to     = '[INSTALLDIR]\docs'
rename = "License.txt"

[[files]]
source = "app/readme.txt"
to     = '[INSTALLDIR]\copies'

[[folders]]
path = '[INSTALLDIR]\data\cache'

[[registry]]
key = 'HKCU\Software\Example\Sample\Recent'

[[registry]]
key  = 'HKLM\SOFTWARE\Example\Sample'
name = "(Default)"
data = '[INSTALLDIR]'

[[registry]]
key  = 'HKCU\Software\Example\Sample'
name = "Width"
kind = "number"
data = 4294967295

[[registry]]
key  = 'HKCU\Software\Example\Sample'
name = "Flags"
kind = "binary"
data = "00000101"

[[registry]]
key  = 'HKCU\Software\Example\Sample'
name = "Plugins"
kind = "multi-string"
data = '[INSTALLDIR]\plugins'

[[registry]]
key  = 'HKCU\Software\Example\Sample'
name = "DataDir"
kind = "expandable-string"
data = '%APPDATA%\Tarnwick Sample'

[[shortcuts]]
name   = "License"
target = '[INSTALLDIR]\docs\License.txt'
)M";

} // namespace packtest
