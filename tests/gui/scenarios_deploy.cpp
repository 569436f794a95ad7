// Deployment: the exit code of every kind of run, and the example product installed and removed
// without a window (/S), compared with what the wizard makes, with its log, and with nothing left
// behind by the uninstaller.
#include "wizard_steps.h"

#include "core/ascii_text.h"
#include "package/package_writer.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gui {
namespace {

using tarnwick::asciiLowerCase;
using tarnwick::TPackage;

// A run watched from start to end: its exit code and every visible window its process (or a
// process it started) showed meanwhile.
struct TWatchedRun {
    // Stays -1 when the program could not be started, and WaitExit gives -1 when it was still
    // running.
    long exitCode = -1;
    // A set keeps each "class \"caption\"" once, in sorted order.
    std::set<std::string> windows;
};

// Polls every 5 ms while the process runs, up to timeoutMs, gathering the visible windows of its
// process family at each poll.
TWatchedRun runWatched(const std::string& program, const std::string& arguments, const std::string& folder,
                       int timeoutMs = 60000) {
    TWatchedRun run;
    TProcess process;
    if (!process.Start(program, arguments, folder)) return run;
    const DWORD start = GetTickCount();
    while (process.Running() && static_cast<int>(GetTickCount() - start) < timeoutMs) {
        for (const std::string& w : visibleWindows(process.Pid())) run.windows.insert(w);
        Sleep(5);
    }
    // A process still running after the timeout gets one more second; after that WaitExit ends it
    // and gives -1.
    run.exitCode = process.WaitExit(1000);
    return run;
}

std::string joined(const std::set<std::string>& lines) {
    std::string out;
    // Joins the lines with ", " in the set's sorted order.
    for (const std::string& line : lines) out += (out.empty() ? "" : ", ") + line;
    return out;
}

void checkNoWindow(TChecks& checks, const TWatchedRun& run, const std::string& what) {
    // The windows are listed before the failing check, so the log shows what appeared.
    if (!run.windows.empty()) checks.note("windows seen: " + joined(run.windows));
    checks.check(run.windows.empty(), what + ": not one window shown");
}

bool waitNoUninstaller() {
    // The started uninstaller hands its work to a copy, so the run can end while a process named
    // uninst.exe is still at work; this waits up to 15 s until none is left.
    return waitFor([] { return processesNamed("uninst.exe").empty(); }, 15000);
}

// A download cut short inside the only item: the sample's stored archive holds "item 1" at
// bytes 35 to 40, so 40 enciphered bytes (five whole blocks) end one byte into it.
void cutDataFileInItsItem(TSetupFolder& folder) {
    const std::string path = folder.Path() + "\\_setup.dat";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    LARGE_INTEGER cut{};
    // Files shorter than 40 bytes are left at their size; longer ones are cut to exactly 40.
    cut.QuadPart = std::min<LONGLONG>(size.QuadPart, 40);
    SetFilePointerEx(file, cut, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
}

// An older tool.exe where the sample product's goes, read-only: the installation cannot replace it.
void placeReadOnlyTool() {
    CreateDirectoryA("C:\\Apps", nullptr);
    CreateDirectoryA("C:\\Apps\\Tool", nullptr);
    if (FILE* f = std::fopen("C:\\Apps\\Tool\\tool.exe", "wb")) {
        std::fputs("an older tool", f);
        std::fclose(f);
    }
    // The read-only attribute stays on; a row that checks the replacement clears it again
    // afterwards.
    SetFileAttributesA("C:\\Apps\\Tool\\tool.exe", FILE_ATTRIBUTE_READONLY);
}

// An older tool that another program holds open without sharing, as a running program is held.
HANDLE heldTool = INVALID_HANDLE_VALUE;
void placeHeldTool() {
    placeReadOnlyTool();
    // The attribute is cleared first, so only the hold, not read-only, stands in the
    // installation's way.
    SetFileAttributesA("C:\\Apps\\Tool\\tool.exe", FILE_ATTRIBUTE_NORMAL);
    heldTool = CreateFileA("C:\\Apps\\Tool\\tool.exe", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}
void releaseHeldTool() {
    // Can be called twice, as the Retry row does in both its interaction and its check; the second
    // call finds INVALID_HANDLE_VALUE and closes nothing.
    if (heldTool != INVALID_HANDLE_VALUE) CloseHandle(heldTool);
    heldTool = INVALID_HANDLE_VALUE;
}

// The tool at a version, with the uninstall entry's version and location as the packager writes
// them, and the given files (item n is the n-th name).
TPackage versionedTool(const std::string& version, const std::vector<std::string>& names) {
    TPackage p = samplePackage();
    const std::string entry = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool";
    // For {"tool.exe", "old.txt"} itemCount is 2: tool.exe is item 1 ("item 1" in the data file)
    // and old.txt item 2 ("item 2").
    p.header.itemCount = static_cast<std::int32_t>(names.size());
    p.files = {{tarnwick::frFolder, 0, "[INSTALLDIR]"}};
    for (std::size_t i = 0; i < names.size(); ++i)
        p.files.push_back({tarnwick::frFile, static_cast<std::int32_t>(i + 1), "[INSTALLDIR]\\" + names[i]});
    // The uninstall entry is a key plus two string values; the upgrade row reads DisplayVersion
    // back, and InstallLocation carries the folder the next version offers.
    p.registry = {{tarnwick::rrKey, tarnwick::rvNone, entry, ""},
                  {tarnwick::rrValue, tarnwick::rvString, entry + "\\DisplayVersion", version},
                  {tarnwick::rrValue, tarnwick::rvString, entry + "\\InstallLocation", "[INSTALLDIR]"}};
    return p;
}

} // namespace

// One row per kind of run; the code is what a deployment tool reads.
void exitCodeTable(TChecks& checks) {
    // setup's temporary folders are counted here before and after every row.
    const std::string templates = commonFolder("Common Templates");
    const std::string toolFile = "C:\\Apps\\Tool\\tool.exe";
    const std::string chosenFolder = "C:\\Apps\\Tool Chosen";
    // Outlives the row's preparation and is reset in its verification, so 1.0's setup folder and
    // its installation are removed only after the checks.
    std::unique_ptr<TSetupFolder> earlierVersion; // 1.0's setup folder, for the upgrade row
    struct TRow {
        const char* label;
        const char* program;
        std::string arguments;
        std::function<void(TSetupFolder&)> prepare;
        // An empty interaction means the row runs through runWatched and must show no window.
        std::function<void(TProcess&)> interact; // nothing: an unattended run, watched for windows
        long expected;
        // Rows without a verification check only the exit code, leftover uninstallers and
        // temporary folders.
        std::function<void(TSetupFolder&)> verify = nullptr;
    };
    const auto withPackage = [](TSetupFolder& f) { f.Package(samplePackage()); };
    const auto withDataCutInItsItem = [](TSetupFolder& f) {
        f.Package(samplePackage());
        cutDataFileInItsItem(f);
    };
    const auto withHeldTool = [](TSetupFolder& f) {
        f.Package(samplePackage());
        placeHeldTool();
    };
    // The hold is released first, or readFile could not open the file.
    const auto heldToolLeftAsItWas = [&](TSetupFolder&) {
        releaseHeldTool();
        checks.equal(readFile(toolFile), std::string("an older tool"), "the held file is left as it was");
    };
    // Installs the sample unattended, so that the row can run the uninstaller it leaves at
    // C:\Apps\Tool.
    const auto installed = [&](TSetupFolder& f) {
        f.Package(samplePackage());
        const TWatchedRun run = runWatched(f.Program(), "/S", f.Path());
        checks.equal(run.exitCode, 0L, "(preparation) installed unattended");
    };
    const auto nothingOfTheToolRegistered = [&](TSetupFolder&) {
        checks.check(!exists(toolFile), "the product's file is not there");
        checks.check(!keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool"),
                     "no uninstall entry");
    };
    // As the rows expect: 0 success, 1 a package that cannot be used, 2 the user stopped, 3 a
    // damaged or missing data file, 4 a command line that is not accepted, 7 a file held by
    // another program.
    const std::vector<TRow> rows = {
        {"installed: setup.exe /S", "setup.exe", "/S", withPackage, nullptr, 0,
         [&](TSetupFolder&) { checks.check(exists(toolFile), "the product's file is there"); }},
        {"installed, switch in other letter case: setup.exe /s", "setup.exe", "/s", withPackage, nullptr, 0},
        {"uninstalled: uninst.exe /S", nullptr, "/S", installed, nullptr, 0,
         [&](TSetupFolder&) {
             // Checked here, in addition to the loop's own check, because this row runs the
             // uninstaller itself.
             checks.check(waitNoUninstaller(), "no uninst.exe is left running");
             checks.check(!exists("C:\\Apps\\Tool"), "the product's folder is gone");
         }},
        {"uninstalled: setup.exe -uninstall /S", "setup.exe", "-uninstall /S", withPackage, nullptr, 0},
        {"missing package", "setup.exe", "/S", [](TSetupFolder&) {}, nullptr, 1},
        {"package cut inside its header", "setup.exe", "/S",
         [](TSetupFolder& f) {
             std::vector<unsigned char> bytes = tarnwick::writePackage(samplePackage());
             // Half the header is left, so setup cannot read the header and the row expects 1.
             bytes.resize(tarnwick::kPackageHeaderSize / 2);
             f.Enciphered("_setup.pkg", std::string(bytes.begin(), bytes.end()));
         },
         nullptr, 1, nothingOfTheToolRegistered},
        {"package enciphered with another key", "setup.exe", "/S",
         [](TSetupFolder& f) {
             const std::vector<unsigned char> bytes = tarnwick::writePackage(samplePackage());
             // Enciphered under a different key, the package cannot be deciphered and the run ends
             // with 1.
             f.Enciphered("_setup.pkg", std::string(bytes.begin(), bytes.end()), "not the key");
         },
         nullptr, 1},
        {"Exit Setup", "setup.exe", "", withPackage,
         [&](TProcess& p) {
             TWizard w{checks, p};
             // When the wizard does not open, nothing is clicked and the exit code check reports
             // the run.
             if (w.open("Tool Setup")) w.exitSetup();
         },
         2},
        {"No to the uninstall question", "uninst.exe", "", withPackage,
         [&](TProcess& p) {
             // "#32770" is the window class of standard dialogs and message boxes; the caption is
             // matched exactly as the program spells it.
             if (HWND box = waitWindow(p.Pid(), "#32770", "Confirm Application Unistallation"))
                 click(checks, GetDlgItem(box, IDNO), "No");
         },
         2},
        {"no data file", "setup.exe", "/S",
         [](TSetupFolder& f) {
             f.Package(samplePackage());
             // Package writes the data file, so it is deleted afterwards to leave the package
             // alone.
             DeleteFileA((f.Path() + "\\_setup.dat").c_str());
         },
         nullptr, 3},
        {"a data file cut inside its item", "setup.exe", "/S", withDataCutInItsItem, nullptr, 3,
         nothingOfTheToolRegistered},
        {"the same damage in the wizard", "setup.exe", "", withDataCutInItsItem,
         [&](TProcess& p) {
             TWizard w{checks, p};
             if (!w.open("Tool Setup")) return;
             // Moves through the wizard's pages to the summary, from which startCopying starts the
             // installation.
             w.toSummary();
             w.startCopying();
             // One box naming the data file, where the archive component asked Abort, Retry or
             // Ignore for every item.
             if (HWND box = waitWindow(p.Pid(), "#32770", "Tarnwick Setup")) {
                 const std::string text = dialogText(box);
                 checks.check(text.find("_setup.dat' is damaged (") != std::string::npos &&
                                  text.find("Please download the setup again. Installation is not compleated!") !=
                                      std::string::npos,
                              "the message names the damaged data file: " + text);
                 // OK ends the run with 3, as the row expects.
                 click(checks, GetDlgItem(box, IDOK), "OK");
             }
         },
         3, nothingOfTheToolRegistered},
        {"a read-only older file where the product's file goes: replaced", "setup.exe", "/S",
         [](TSetupFolder& f) {
             f.Package(samplePackage());
             placeReadOnlyTool();
         },
         nullptr, 0,
         [&](TSetupFolder&) {
             // Only a change of content is checked; the new bytes are "item 1" from the data file.
             checks.check(readFile(toolFile) != "an older tool", "the read-only file is replaced");
             // Clears read-only so that the folder's cleanup can delete the file.
             SetFileAttributesA(toolFile.c_str(), FILE_ATTRIBUTE_NORMAL);
         }},
        // Found before anything changes: unattended, exit 7 and nothing done.
        {"a file another program holds where the product's file goes", "setup.exe", "/S", withHeldTool, nullptr, 7,
         heldToolLeftAsItWas},
        {"the same failure in the wizard", "setup.exe", "", withHeldTool,
         [&](TProcess& p) {
             TWizard w{checks, p};
             if (!w.open("Tool Setup")) return;
             w.toSummary();
             w.startCopying();
             // Before anything changes, the wizard names the file (Wine's Restart Manager names no
             // program) and offers Retry or Cancel.
             if (HWND box = waitWindow(p.Pid(), "#32770", "Tool Setup")) {
                 const std::string text = dialogText(box);
                 checks.check(text.find("This file is in use by another program:\nC:\\Apps\\Tool\\tool.exe") !=
                                      std::string::npos &&
                                  text.find("press Retry, or press Cancel") != std::string::npos,
                              "the question names the held file: " + text);
                 // Cancel leaves the held file alone and ends the run with 2.
                 click(checks, GetDlgItem(box, IDCANCEL), "Cancel");
             }
         },
         2, heldToolLeftAsItWas},
        {"the same question answered Retry once the program has let go", "setup.exe", "", withHeldTool,
         [&](TProcess& p) {
             TWizard w{checks, p};
             if (!w.open("Tool Setup")) return;
             w.toSummary();
             w.startCopying();
             HWND box = waitWindow(p.Pid(), "#32770", "Tool Setup");
             // The question must be showing before the hold is released, or Retry would have no
             // box to go to.
             if (!checks.check(box != nullptr, "the question shows")) return;
             releaseHeldTool(); // the user closes the program
             click(checks, GetDlgItem(box, IDRETRY), "Retry");
             // Page 7 is "Setup complete" in kCaptions, reached only once the copying is done.
             if (!w.onPage(7)) return; // the installation ran
             w.finish();
         },
         0,
         [&](TSetupFolder&) {
             releaseHeldTool();
             // Releasing again finds nothing to close; the file now holds item 1's bytes.
             checks.equal(readFile(toolFile), std::string("item 1"), "the file is replaced after Retry");
         }},
        {"an upgrade through the wizard, from 1.0 in a folder of the user's choice", "setup.exe", "",
         [&](TSetupFolder& f) {
             // A setup folder of its own, so 1.0's package and program stay apart from the row's
             // "codes" folder.
             earlierVersion = std::make_unique<TSetupFolder>("earlier-version");
             earlierVersion->Package(versionedTool("1.0", {"tool.exe", "old.txt"}));
             earlierVersion->Program();
             // 1.0 goes to a folder with a blank in its name, through /D= without quotes.
             checks.equal(runWatched(earlierVersion->Path() + "\\setup.exe", "/S /D=" + chosenFolder,
                                     earlierVersion->Path())
                              .exitCode,
                          0L, "1.0 installed to " + chosenFolder);
             f.Package(versionedTool("2.0", {"tool.exe", "new.txt"}));
         },
         [&](TProcess& p) {
             TWizard w{checks, p};
             if (!w.open("Tool Setup")) return;
             w.toDestination();
             // The destination page must offer the InstallLocation 1.0 wrote, not the package's
             // C:\Apps\Tool.
             checks.equal(text(w["PathLabel"]), chosenFolder, "the destination page offers 1.0's folder");
             w.next(4);
             w.next(5);
             w.startCopying();
             if (!w.onPage(7)) return;
             w.finish();
         },
         0,
         [&](TSetupFolder&) {
             // new.txt is item 2 of 2.0's package, so it holds "item 2".
             checks.equal(readFile(chosenFolder + "\\new.txt"), std::string("item 2"), "2.0's new file is there");
             checks.check(!exists(chosenFolder + "\\old.txt"), "1.0's file that 2.0 dropped is gone");
             // The package's default folder must stay empty, since the install went to 1.0's
             // folder.
             checks.check(!exists(toolFile), "nothing went to the package's default folder");
             checks.equal(readString(HKEY_LOCAL_MACHINE,
                                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool", "DisplayVersion")
                              .value_or(""),
                          std::string("2.0"), "one entry, with 2.0's version");
             // Removes 1.0's setup folder and what removeInstallation finds for it; chosenFolder
             // is not below its template, so it is deleted by hand.
             earlierVersion.reset();
             removeTree(chosenFolder);
         }},
        {"an unknown switch in unattended mode", "setup.exe", "/S /SILENT", withPackage, nullptr, 4,
         [&](TSetupFolder&) { checks.check(!exists(toolFile), "nothing is installed"); }},
        {"-uninstall anywhere but first, unattended", "setup.exe", "/S -uninstall", withPackage, nullptr, 4},
        {"/D= without a drive, unattended", "setup.exe", "/S /D=Apps\\Tool", withPackage, nullptr, 4},
        {"an unknown switch in the wizard is ignored", "setup.exe", "/SILENT", withPackage,
         [&](TProcess& p) {
             TWizard w{checks, p};
             if (w.open("Tool Setup")) w.exitSetup();
         },
         2},
    };
    // Each row gets a fresh "codes" folder; its destructor at the end of the iteration removes the
    // package's installation before the next row.
    for (const TRow& row : rows) {
        // Printed first, so every check line below it belongs to that row.
        checks.note(row.label);
        TSetupFolder folder("codes");
        row.prepare(folder);
        // Counted after the preparation, so a temporary folder the preparation's own run leaves
        // does not count against the row.
        const size_t foldersBefore = temporaryFolders(templates).size();
        // A row without a program runs the uninstaller that its preparation installed.
        const std::string program = row.program != nullptr ? folder.Program(row.program) : "C:\\Apps\\Tool\\uninst.exe";
        long code;
        if (row.interact) {
            TProcess process;
            checks.check(process.Start(program, row.arguments, folder.Path()), "the program starts");
            row.interact(process);
            // A process still running after 30 s is ended and gives -1, which fails the
            // comparison.
            code = process.WaitExit(30000);
        } else {
            const TWatchedRun run = runWatched(program, row.arguments, folder.Path());
            checkNoWindow(checks, run, row.label);
            code = run.exitCode;
        }
        checks.equal(code, row.expected, std::string("exit code of: ") + row.label);
        // Checked for every row, since any run may start the uninstaller's copy.
        checks.check(waitNoUninstaller(), "no uninst.exe is left running");
        checks.equal(temporaryFolders(templates).size(), foldersBefore, "no temporary folder is left behind");
        // Runs last, after the exit code and leftover checks.
        if (row.verify) row.verify(folder);
    }
}

namespace {

// What an installation of the example left on the machine, comparable between two runs.
struct TInstalledState {
    std::map<std::string, std::string> files;  // path -> bytes (the destination and the links)
    std::map<std::string, std::string> values; // "ROOT\key\name" -> type and bytes
    std::map<std::string, std::string> links;  // link file -> target | folder | description
};

// Recurses into subfolders; keys are full paths and values the files' whole bytes.
void listFiles(const std::string& folder, std::map<std::string, std::string>& files) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            listFiles(path, files);
        else
            files[path] = readFile(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Walks the key and all its subkeys; each entry is keyed "rootName\key\name" and holds
// "type:bytes". The default value has an empty name, so its entry ends with a backslash.
void listValues(HKEY root, const std::string& rootName, const std::string& key,
                std::map<std::string, std::string>& values) {
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return;
    char name[512];
    BYTE data[2048];
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(h, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        // nameSize comes back without the terminating null, so the name is taken at its exact
        // length.
        values[rootName + "\\" + key + "\\" + std::string(name, nameSize)] =
            std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), dataSize);
    }
    // Subkeys are collected and the handle closed before recursing.
    std::vector<std::string> subKeys;
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(h, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subKeys.emplace_back(name, nameSize);
    }
    RegCloseKey(h);
    for (const std::string& sub : subKeys) listValues(root, rootName, key + "\\" + sub, values);
}

// Gives "?" when the shell link object cannot be made or the file cannot be loaded; COM must be
// initialized, as both callers do first.
std::string describeLink(const std::string& path) {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return "?";
    std::string out = "?";
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(file->Load(wide, STGM_READ))) {
            char target[MAX_PATH] = "", folder[MAX_PATH] = "", description[MAX_PATH] = "";
            // Buffers start empty, so a field the link lacks adds an empty part to "target |
            // folder | description".
            link->GetPath(target, MAX_PATH, nullptr, 0);
            link->GetWorkingDirectory(folder, MAX_PATH);
            link->GetDescription(description, MAX_PATH);
            out = std::string(target) + " | " + folder + " | " + description;
        }
        file->Release();
    }
    link->Release();
    return out;
}

constexpr const char* kProduct = "Tarnwick Notepad";
constexpr const char* kPublisherKey = "SOFTWARE\\Tarnwick Samples";
constexpr const char* kSettingsKey = "SOFTWARE\\Tarnwick Notepad";
constexpr const char* kUserKey = "Software\\Tarnwick Notepad";
const std::string kEntryKey = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProduct;

TInstalledState installedState(const std::string& destination) {
    TInstalledState s;
    listFiles(destination, s.files);
    std::map<std::string, std::string> linkFiles;
    // The links are collected with their bytes through listFiles, but only their paths are used
    // below.
    listFiles(commonFolder("Common Programs") + "\\" + kProduct, linkFiles);
    const std::string desktopLink = commonFolder("Common Desktop") + "\\" + kProduct + ".lnk";
    // The desktop link counts only when it is there, so an installation without it compares as
    // missing that entry.
    if (exists(desktopLink)) linkFiles[desktopLink] = "";
    for (const auto& [path, bytes] : linkFiles) s.links[path] = describeLink(path);
    listValues(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", kPublisherKey, s.values);
    listValues(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", kSettingsKey, s.values);
    listValues(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", kEntryKey, s.values);
    listValues(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", kUserKey, s.values);
    return s;
}

bool nothingInstalled(const std::string& destination) {
    const TInstalledState s = installedState(destination);
    // True only when no destination file, no registry value under the four keys and no shortcut is
    // found.
    return s.files.empty() && s.values.empty() && s.links.empty();
}

template <class Map>
void compareMaps(TChecks& checks, const Map& wizard, const Map& unattended, const std::string& what) {
    // Every difference in either direction is noted by key before the single check.
    for (const auto& [key, value] : wizard) {
        const auto other = unattended.find(key);
        if (other == unattended.end())
            checks.note("only after the wizard: " + key);
        else if (other->second != value)
            checks.note("differs: " + key);
    }
    for (const auto& [key, value] : unattended)
        if (wizard.count(key) == 0) checks.note("only after /S: " + key);
    // An empty wizard map fails the check, so two runs that both installed nothing do not count as
    // equal.
    checks.check(!wizard.empty() && wizard == unattended, what + " are the same as through the wizard");
}

// Where the test gets the example product's setup folder: the script around the driver made it.
std::string exampleSetupFolder() {
    char buffer[MAX_PATH] = "";
    // Leaves the buffer empty when the variable is not set, and the caller then fails its first
    // check.
    GetEnvironmentVariableA("TARNWICK_EXAMPLE_SETUP", buffer, MAX_PATH);
    return buffer;
}

void copyFolderFiles(const std::string& from, const std::string& to) {
    std::map<std::string, std::string> files;
    listFiles(from, files);
    // The part of each path after the source folder is appended to the target, keeping each file's
    // relative name.
    for (const auto& [path, bytes] : files) CopyFileA(path.c_str(), (to + path.substr(from.size())).c_str(), FALSE);
}

} // namespace

void unattendedExample(TChecks& checks) {
    const std::string example = exampleSetupFolder();
    if (!checks.check(!example.empty() && exists(example + "\\_setup.pkg"), "the example's setup folder is there"))
        return;
    // Needed by describeLink's shell link objects.
    CoInitialize(nullptr);
    TSetupFolder folder("unattended");
    copyFolderFiles(example, folder.Path());
    const std::string setupExe = folder.Path() + "\\setup.exe";
    // Blanks in the path, as /D= must take them.
    const std::string destination = "C:\\Apps\\Deploy Test " + kPid + "\\Tarnwick  Notepad";
    const std::string desktopLink = commonFolder("Common Desktop") + "\\" + kProduct + ".lnk";
    // Its destructor runs on every return below, including the early ones when the wizard does not
    // open.
    struct TCleanUp {
        std::string destination;
        ~TCleanUp() {
            removeTree(destination);
            // Also removes the "Deploy Test <pid>" folder above the destination.
            removeTree(destination.substr(0, destination.find_last_of('\\')));
            SHDeleteKeyA(HKEY_LOCAL_MACHINE, kSettingsKey);
            SHDeleteKeyA(HKEY_LOCAL_MACHINE, kPublisherKey);
            SHDeleteKeyA(HKEY_LOCAL_MACHINE, kEntryKey.c_str());
            SHDeleteKeyA(HKEY_CURRENT_USER, kUserKey);
            removeTree(commonFolder("Common Programs") + "\\" + kProduct);
            DeleteFileA((commonFolder("Common Desktop") + "\\" + kProduct + ".lnk").c_str());
        }
    } cleanUp{destination};
    // The wizard's User Information page needs a name: start-up reads the registered owner.
    TRegistryValue owner(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner",
                         "Deploy Owner");
    TRegistryValue organization(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                "RegisteredOrganization", "Deploy Org");
    // A leftover from an earlier run would otherwise make the comparisons below meaningless.
    checks.check(nothingInstalled(destination), "nothing of the example is installed before");

    // 1. Through the wizard, answers left as start-up found them, the same destination, the
    //    desktop icon ticked.
    {
        TProcess setup;
        checks.check(setup.Start(setupExe, "", folder.Path()), "setup.exe starts");
        TWizard w{checks, setup};
        if (!w.open(std::string(kProduct) + " Setup")) return;
        // Pages 1 to 3 are taken as start-up filled them; browseTo sets the destination on the
        // destination page.
        w.next(1);
        w.next(2);
        w.next(3);
        w.browseTo(destination);
        w.next(4);
        w.next(5);
        // From the summary page, next(7) runs the copying and waits for "Setup complete"; a
        // failure returns, leaving the cleanup to TCleanUp.
        if (!w.next(7)) return;
        w.tickDesktop();
        w.finish();
        checks.equal(setup.WaitExit(), 0L, "the wizard's installation ends with 0");
    }
    // Captured before the uninstaller runs, to compare with the unattended install later.
    const TInstalledState byWizard = installedState(destination);
    checks.check(exists(desktopLink), "the wizard made the desktop shortcut");

    // 2. Removed without a window, by the program the uninstall entry names.
    const auto uninstallUnattended = [&](const std::string& label, const std::string& arguments = "/S") {
        const TWatchedRun run = runWatched(destination + "\\uninst.exe", arguments, destination);
        checkNoWindow(checks, run, label);
        checks.equal(run.exitCode, 0L, label + " ends with 0");
        checks.check(waitNoUninstaller(), label + ": no uninst.exe is left running");
    };
    const std::string uninstallLog = folder.Path() + "\\uninstall.log";
    // The log path is passed in quotes after /LOG=.
    uninstallUnattended("uninst.exe /S after the wizard", "/S /LOG=\"" + uninstallLog + "\"");
    checks.check(nothingInstalled(destination), "no file, value or shortcut of the example is left");
    checks.check(!exists(destination), "the destination folder is gone");
    // The original and its copy write into one log: every line whole, the copy's last words there.
    {
        const std::string text = readFile(uninstallLog);
        bool whole = !text.empty();
        // Lines are split at CRLF; start moves past the two bytes, and a last line without CRLF
        // runs to the end of the text.
        for (size_t start = 0, end; start < text.size(); start = end + 2) {
            end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            // A line counts as whole when it is longer than 24 characters and has '-' at index 4,
            // a blank at 10 and '.' at 19, the shape of a time stamp at its start.
            const bool stamped = line.size() > 24 && line[4] == '-' && line[10] == ' ' && line[19] == '.';
            if (!stamped) checks.note("not a whole line: " + line);
            whole = whole && stamped;
        }
        checks.check(whole, "every line of the uninstallation's log is whole");
        // Compared in lower case; the folder line ends in CRLF so that the full destination, not a
        // longer path starting with it, matches.
        for (const std::string& expected :
             {std::string("uninstallation completed"), "file removed: " + asciiLowerCase(destination) + "\\uninst.exe",
              "folder removed: " + asciiLowerCase(destination) + "\r\n", std::string("removal at the next restart: ")})
            checks.check(asciiLowerCase(text).find(expected) != std::string::npos,
                         "the uninstallation's log has " + expected);
    }

    // 3. Installed without a window, with a log: the same files, values and shortcuts.
    const std::string logPath = folder.Path() + "\\install log.txt";
    {
        // /D= takes the destination with its blanks unquoted, and /DESKTOP stands for the wizard's
        // ticked desktop box.
        const TWatchedRun run =
            runWatched(setupExe, "/S /DESKTOP /LOG=\"" + logPath + "\" /D=" + destination, folder.Path());
        checkNoWindow(checks, run, "setup.exe /S /DESKTOP /LOG= /D=");
        checks.equal(run.exitCode, 0L, "the unattended installation ends with 0");
    }
    const TInstalledState unattended = installedState(destination);
    compareMaps(checks, byWizard.files, unattended.files, "the installed files and their bytes");
    compareMaps(checks, byWizard.values, unattended.values, "the registry values");
    compareMaps(checks, byWizard.links, unattended.links, "the shortcuts");

    // 4. The log names every file, value and shortcut that is there now.
    const std::string log = asciiLowerCase(readFile(logPath));
    checks.check(!log.empty(), "the log is written");
    int missing = 0;
    const auto expectInLog = [&](const std::string& text) {
        if (log.find(asciiLowerCase(text)) != std::string::npos) return;
        ++missing;
        checks.note("not in the log: " + text);
    };
    for (const auto& [path, bytes] : unattended.files) expectInLog(path);
    for (const auto& [path, target] : unattended.links) expectInLog(path);
    for (const auto& [name, data] : unattended.values) {
        // The package's default value is named "(Default)" in its record.
        expectInLog(name.back() == '\\' ? name + "(Default)" : name);
    }
    checks.equal(missing, 0, "every file, value and shortcut is named in the log");
    // Lower case, because the log was lowered before these searches.
    for (const char* line : {"temporary folder: ", "destination folder from /d=: ", "exit code: 0 (success)"})
        checks.check(log.find(line) != std::string::npos, std::string("the log has \"") + line + "\"");

    // 5. A file of the user's in the destination keeps the folder and itself.
    const std::string userFile = destination + "\\my notes.txt";
    if (FILE* f = std::fopen(userFile.c_str(), "wb")) {
        std::fputs("mine", f);
        std::fclose(f);
    }
    // Runs with the plain /S, without a log.
    uninstallUnattended("uninst.exe /S with a file of the user's");
    checks.equal(readFile(userFile), std::string("mine"), "the user's file stays");
    checks.check(!exists(destination + "\\uninst.exe"), "uninst.exe is gone all the same");
    std::map<std::string, std::string> left;
    listFiles(destination, left);
    // Exactly one file, the user's, is left anywhere under the destination.
    checks.equal(left.size(), size_t{1}, "nothing but the user's file is left in the folder");
    const TInstalledState after = installedState(destination);
    checks.check(after.values.empty() && after.links.empty(), "no value or shortcut of the example is left");

    // The copy that did the work is to be removed at the next restart.
    const auto pending = [] {
        HKEY h;
        std::string data;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ, &h) ==
            ERROR_SUCCESS) {
            char buffer[65536];
            DWORD size = sizeof buffer;
            if (RegQueryValueExA(h, "PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                                 &size) == ERROR_SUCCESS)
                data.assign(buffer, size);
            RegCloseKey(h);
        }
        return asciiLowerCase(data);
    }();
    checks.check(pending.find("uninst.exe") != std::string::npos,
                 "the uninstaller's copy is due for removal at restart");
    CoUninitialize();
}

namespace {

// The launcher's private folders under the system's temporary folder.
size_t launcherFolders() {
    // GetTempPathA gives a path ending in a backslash, so the pattern is appended directly.
    char base[MAX_PATH + 1] = "";
    GetTempPathA(sizeof base, base);
    size_t count = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((std::string(base) + "TarnwickSetup.*").c_str(), &found);
    // No match means no launcher folder, not an error.
    if (search == INVALID_HANDLE_VALUE) return 0;
    do ++count;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

} // namespace

// The example's one-file setup: the wizard and /S both install, the launcher ends with setup's
// exit code, and its private folder is gone afterwards.
void singleFileExample(TChecks& checks) {
    char buffer[MAX_PATH] = "";
    GetEnvironmentVariableA("TARNWICK_EXAMPLE_SINGLE_FILE", buffer, MAX_PATH);
    const std::string made = buffer;
    if (!checks.check(!made.empty() && exists(made), "the example's one-file setup is there")) return;
    CoInitialize(nullptr);
    TSetupFolder folder("single");
    const std::string program = folder.Path() + "\\Tarnwick Notepad-setup.exe";
    // The copy's name has a blank, as a downloaded one-file setup may have.
    CopyFileA(made.c_str(), program.c_str(), FALSE);
    // The default destination is the Program Files folder from the registry plus the product name;
    // the wizard must offer it at 1198.
    const std::string defaultDestination = [] {
        char files[MAX_PATH] = "";
        DWORD size = sizeof files;
        SHGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", nullptr,
                    files, &size);
        return std::string(files) + "\\" + kProduct;
    }();
    const std::string destination = "C:\\Apps\\Single File " + kPid;
    // Removes both destinations and the product's keys and program folder on every return.
    struct TCleanUp {
        std::string a, b;
        ~TCleanUp() {
            removeTree(a);
            removeTree(b);
            SHDeleteKeyA(HKEY_LOCAL_MACHINE, kSettingsKey);
            SHDeleteKeyA(HKEY_LOCAL_MACHINE, kPublisherKey);
            SHDeleteKeyA(HKEY_LOCAL_MACHINE, kEntryKey.c_str());
            SHDeleteKeyA(HKEY_CURRENT_USER, kUserKey);
            removeTree(commonFolder("Common Programs") + "\\" + kProduct);
        }
    } cleanUp{defaultDestination, destination};
    TRegistryValue owner(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner",
                         "Deploy Owner");
    // A baseline, so launcher folders left by other runs do not count.
    const size_t foldersBefore = launcherFolders();
    const auto uninstall = [&](const std::string& where) {
        const TWatchedRun run = runWatched(where + "\\uninst.exe", "/S", where);
        checks.equal(run.exitCode, 0L, "uninst.exe /S ends with 0");
        checks.check(waitNoUninstaller(), "no uninst.exe is left running");
        checks.check(!exists(where), "the product's folder is gone");
    };

    // Through the wizard, every answer as start-up found it.
    {
        TProcess setup;
        checks.check(setup.Start(program, "", folder.Path()), "the one-file setup starts");
        TWizard w{checks, setup};
        if (w.open(std::string(kProduct) + " Setup")) {
            // While the wizard shows, exactly one more launcher folder must exist.
            checks.equal(launcherFolders(), foldersBefore + 1, "the launcher extracted into one private folder");
            w.next(1);
            w.next(2);
            w.next(3);
            checks.equal(text(w["PathLabel"]), defaultDestination, "the package's destination is offered");
            w.next(4);
            w.next(5);
            // Finish is clicked only when the last page was reached; otherwise the exit code check
            // below fails.
            if (w.next(7)) w.finish();
        }
        checks.equal(setup.WaitExit(30000), 0L, "the one-file setup ends with setup's 0");
    }
    checks.check(exists(defaultDestination + "\\notepad.exe"), "the wizard installed the example");
    checks.check(exists(defaultDestination + "\\uninst.exe"), "with its uninstaller");
    checks.equal(launcherFolders(), foldersBefore, "the launcher's folder is gone after the wizard");
    uninstall(defaultDestination);

    // Unattended, to a folder with blanks.
    {
        // /D= takes the destination with a blank unquoted, as the extracted setup receives it.
        const TWatchedRun run = runWatched(program, "/S /D=" + destination, folder.Path());
        checkNoWindow(checks, run, "the one-file setup with /S");
        checks.equal(run.exitCode, 0L, "the unattended one-file setup ends with 0");
    }
    checks.check(exists(destination + "\\notepad.exe"), "/S installed the example where /D= says");
    checks.equal(launcherFolders(), foldersBefore, "the launcher's folder is gone after /S");
    uninstall(destination);

    // setup's other codes come through as they are.
    const struct {
        const char* arguments;
        long code;
    } codes[] = {{"/S /NOSUCHSWITCH", 4}, {"/S /D=relative", 4}};
    for (const auto& c : codes) {
        const TWatchedRun run = runWatched(program, c.arguments, folder.Path());
        checkNoWindow(checks, run, c.arguments);
        checks.equal(run.exitCode, c.code, std::string("the launcher passes setup's code on: ") + c.arguments);
    }
    {
        TProcess setup;
        setup.Start(program, "", folder.Path());
        TWizard w{checks, setup};
        // Exit Setup here only checks, after the block, that the launcher cleans up after a
        // cancelled wizard.
        if (w.open(std::string(kProduct) + " Setup")) w.exitSetup();
    }
    checks.equal(launcherFolders(), foldersBefore, "no launcher folder is left behind");

    // A one-file setup cut short (an interrupted download): its archive cannot be opened.
    const std::string cut = folder.Path() + "\\cut setup.exe";
    const std::string whole = readFile(program);
    if (FILE* f = std::fopen(cut.c_str(), "wb")) {
        // The last 4000 bytes are dropped, which makes the launcher's archive unreadable.
        std::fwrite(whole.data(), 1, whole.size() - 4000, f);
        std::fclose(f);
    }
    const std::string log = folder.Path() + "\\cut.log";
    {
        // Here the quotes enclose the whole /LOG= argument, not just its path.
        const TWatchedRun run = runWatched(cut, "/S \"/LOG=" + log + "\"", folder.Path());
        checkNoWindow(checks, run, "a damaged one-file setup with /S");
        checks.equal(run.exitCode, 1L, "a damaged one-file setup ends with 1 (could not start)");
    }
    checks.check(readFile(log).find("Launcher: This setup program is damaged: ") != std::string::npos,
                 "the log says why");
    {
        TProcess setup;
        setup.Start(cut, "", folder.Path());
        HWND box = waitWindow(setup.Pid(), "#32770", "Tarnwick Setup");
        if (checks.check(box != nullptr, "in the wizard, a message says so")) {
            // A prefix test: the message must begin with these words.
            checks.check(dialogText(box).rfind("This setup program is damaged: ", 0) == 0, "the message");
            click(checks, GetDlgItem(box, IDOK), "OK");
        }
        // The launcher itself, not setup, ends with 1 after OK.
        checks.equal(setup.WaitExit(), 1L, "and the launcher ends with 1");
    }
    checks.equal(launcherFolders(), foldersBefore, "no launcher folder is left behind by a damaged one");
    CoUninitialize();
}

} // namespace gui
