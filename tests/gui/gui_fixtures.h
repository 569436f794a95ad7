// What the GUI scenarios share: registry values set for a scenario and put back, files and
// folders, the package of a made-up product, a setup folder of its own per scenario, what the
// screen shows, and the layout check. Walking the wizard is in wizard_steps.h.
#pragma once

#include "driver_support.h"

#include "package/package_layout.h"
#include "support/test_files.h"

#include <shlwapi.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace gui {

extern std::string gSetupExe; // the setup.exe under test
inline const std::string kPid = std::to_string(GetCurrentProcessId());

inline const char* const kCaptions[] = {"Introduction",          "Welcome",
                                        "User Information",      "Choose Destination Location",
                                        "Select Program Folder", "Start Copyng Files",
                                        "Coping files...",       "Setup complete"};
inline constexpr const char* kPackageBroken = "The package file is currupted!!!";
inline constexpr const char* kShellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::optional<std::string> readString(HKEY root, const std::string& key, const std::string& name);
void writeString(HKEY root, const std::string& key, const std::string& name, const std::string& value);

// Sets a value for the scenario and puts the old one back afterwards.
class TRegistryValue {
public:
    TRegistryValue(HKEY root, std::string key, std::string name, const std::string& value)
        : root_(root), key_(std::move(key)), name_(std::move(name)), old_(readString(root_, key_, name_)) {
        writeString(root_, key_, name_, value);
    }
    ~TRegistryValue() {
        if (old_)
            writeString(root_, key_, name_, *old_);
        else
            SHDeleteValueA(root_, key_.c_str(), name_.c_str());
    }

private:
    HKEY root_;
    std::string key_, name_;
    std::optional<std::string> old_;
};

bool exists(const std::string& path);
void removeTree(const std::string& path);
std::vector<std::string> temporaryFolders(const std::string& base); // TarnwickInstaller.* in base
using tarnwick::test_support::readFile;
std::string commonFolder(const char* name); // a value of HKLM's Shell Folders

// What the screen shows at a point of a window's client area.
COLORREF screenPixel(HWND window, int x, int y);
// A point inside IntroImage (Notebook1 at 172, 59; IntroImage at 22, 22 in its page).
inline constexpr int kIntroX = 172 + 22 + 10, kIntroY = 59 + 22 + 10;
inline bool isWhite(COLORREF c) { return GetRValue(c) > 240 && GetGValue(c) > 240 && GetBValue(c) > 240; }

// Where a control sits in its parent's client area, and the window's client size, as the layout
// tables give them.
struct TPlace {
    const char* name;
    int left, top, width, height;
};
void checkLayout(TChecks& checks, HWND form, int clientWidth, int clientHeight, std::initializer_list<TPlace> places);

// A product "Tool" by "Tarnwick Tests" without files; the program folder name is left empty.
tarnwick::TPackage samplePackage(const std::string& product = "Tool", std::int32_t mainItem = 1,
                                 const std::string& destination = "C:\\Apps\\Tool");

// A setup folder of its own for each scenario: C:\tw-gui\<scenario>-<pid>.
class TSetupFolder {
public:
    explicit TSetupFolder(const std::string& scenario) : path_("C:\\tw-gui\\" + scenario + "-" + kPid) {
        CreateDirectoryA("C:\\tw-gui", nullptr);
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TSetupFolder() {
        removeInstallation();
        removeTree(path_);
        RemoveDirectoryA("C:\\tw-gui");
    }
    const std::string& Path() const { return path_; }
    std::string Program(const std::string& name = "setup.exe") {
        const std::string target = path_ + "\\" + name;
        CopyFileA(gSetupExe.c_str(), target.c_str(), FALSE);
        return target;
    }
    void File(const std::string& name, const std::string& content) {
        if (FILE* f = std::fopen((path_ + "\\" + name).c_str(), "wb")) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
    }
    // The package enciphered as the packaging step ships it; signature replaces the first 25 bytes.
    // A data file with the package's items 1..N ("item n" each) goes beside it.
    void Package(const tarnwick::TPackage& package, const std::string& signature = "");
    // bytes enciphered under name (_setup.pkg, _setup.dat) as the packaging step ships them, with
    // the packager's key unless another is given.
    void Enciphered(const std::string& name, const std::string& bytes, const char* key = nullptr);

private:
    // What an installation of the packaged product may have left in the shared prefix: its
    // registry keys, its program folder and a destination below C:\Apps.
    void removeInstallation();

    std::string path_;
    std::optional<tarnwick::TPackage> package_;
};

// The scenarios, one CTest test each.
void walkThePages(TChecks& checks);
void cancelAndResume(TChecks& checks);
void browseForTheDestination(TChecks& checks);
void lastPageOptions(TChecks& checks);
void installAndUninstall(TChecks& checks);       // a package written field by field, data made by Info-ZIP
void installPackedAndUninstall(TChecks& checks); // a setup folder built by tarnwick-pack.exe
void installForTheDemo(TChecks& checks);
void uninstallForTheDemo(TChecks& checks);
void installationFailures(TChecks& checks);
void startUpPackages(TChecks& checks);
void uninstallQuestion(TChecks& checks);
void windows9xFolders(TChecks& checks);
void previousInstallation(TChecks& checks);
void exitCodeTable(TChecks& checks);
void unattendedExample(TChecks& checks); // needs TARNWICK_EXAMPLE_SETUP: the example's setup folder
void singleFileExample(TChecks& checks); // needs TARNWICK_EXAMPLE_SINGLE_FILE
void plantedDllsStayUnloaded(TChecks& checks);
void wizardAtEachDpi(TChecks& checks); // the wizard's layout at 96, 120, 144 and 192 DPI

} // namespace gui
