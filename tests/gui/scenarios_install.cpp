// The whole job through the real windows: a product installed with the user's answers, checked
// file by file, value by value and link by link, then removed again by its uninst.exe.
#include "wizard_steps.h"

#include "package/package_writer.h"
#include "support/test_files.h"
#include "support/win_temp_folder.h"
#include "support/wine_paths.h"

#include <shlwapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace gui {
namespace {

using namespace tarnwick;

// The items come from a data archive Info-ZIP's zip made at build time (Z: is the Unix root).
std::string fixture(const std::string& name) {
    return test_support::wineDrivePath(std::string(TARNWICK_GUI_FIXTURES) + "/" + name);
}

} // namespace

// Installs a package built here through the real wizard, checks every file, value and link, then
// uninstalls and checks removal. Each stage ends with a WaitExit or waitFor, so its checks only
// look at what a finished process left.
void installAndUninstall(TChecks& checks) {
    const std::string product = "Tarnwick Sample";
    // Appending kPid gives the publisher, both keys and the destination names of this run only, so
    // values left by another run do not match them.
    const std::string publisher = "Tarnwick E2E " + kPid;
    const std::string settingsKey = "SOFTWARE\\Tarnwick E2E Settings " + kPid;
    const std::string userKey = "Software\\Tarnwick E2E " + kPid;
    // This differs from destinationTemplate, so the check after browseTo shows that the chosen
    // folder, not the package's default, is used.
    const std::string destination = "C:\\Apps\\Sample Elsewhere " + kPid;
    const std::string programFolderName = "Tarnwick Sample Folder";

    TPackage p;
    p.header.productName = product;
    p.header.publisherName = publisher;
    p.header.destinationTemplate = "C:\\Apps\\Tarnwick Sample";
    // Items 1 to 3 are exactly the item numbers the file records use; folder records carry item 0.
    p.header.itemCount = 3;
    // Item 3 is sample.exe's record, and the main shortcuts checked later all target sample.exe.
    p.header.mainItemNumber = 3;
    // Item 1 is installed twice, so "copy of first.txt" must come out byte-equal to first.txt;
    // both are compared with items\1.twi below.
    p.files = {{frFolder, 0, "[INSTALLDIR]"},
               {frFolder, 0, "[INSTALLDIR]\\docs"},
               {frFile, 1, "[INSTALLDIR]\\docs\\first.txt"},
               {frFile, 2, "[INSTALLDIR]\\docs\\second.txt"},
               {frFile, 1, "[INSTALLDIR]\\copy of first.txt"},
               {frFile, 3, "[INSTALLDIR]\\sample.exe"}};
    // The expected bytes follow from these records: "(Default)" becomes the unnamed value;
    // [WINDIR] is expanded and the multi-string ends in two NULs; "42" becomes 2A 00 00 00; binary
    // digits "101" are 5, one byte 0x05; "-1" becomes FF FF FF FF. The lower-case hive name must
    // still reach HKEY_CURRENT_USER.
    p.registry = {{rrKey, rvNone, "HKEY_LOCAL_MACHINE\\" + settingsKey + "\\", ""},
                  {rrValue, rvString, "HKEY_LOCAL_MACHINE\\" + settingsKey + "\\Path", "[INSTALLDIR]\\docs"},
                  {rrValue, rvString, "HKEY_LOCAL_MACHINE\\" + settingsKey + "\\(Default)", "default text"},
                  {rrValue, rvExpandString, "HKEY_LOCAL_MACHINE\\" + settingsKey + "\\Expand", "%SystemRoot%\\x"},
                  {rrValue, rvMultiString, "HKEY_LOCAL_MACHINE\\" + settingsKey + "\\Multi", "[WINDIR]\\y"},
                  {rrValue, rvNumber, "HKEY_LOCAL_MACHINE\\" + settingsKey + "\\Count", "42"},
                  {rrValue, rvBinaryDigits, "HKEY_LOCAL_MACHINE\\" + settingsKey + "\\Flags", "101"},
                  {rrKey, rvNone, "hkey_current_user\\" + userKey, ""},
                  {rrValue, rvNumber, "HKEY_CURRENT_USER\\" + userKey + "\\Mode", "-1"}};
    // Manual's target is installed, but missing.txt is in no file record, so Ghost must not be
    // created.
    p.shortcuts = {{"[INSTALLDIR]\\docs\\second.txt", "Manual"}, {"[INSTALLDIR]\\missing.txt", "Ghost"}};

    // The setup folder holds the program and its package; Package() writes the package into it.
    TSetupFolder folder("install");
    folder.Package(p);
    // The data archive made by zip replaces the one Package() wrote.
    folder.Enciphered("_setup.dat", readFile(fixture("data.zip")));
    // The destructor runs on every exit, including the early returns after a failed open or page
    // change, and deletes the destination and both test keys even if uninstallation never ran.
    struct TCleanUp {
        std::string destination, settingsKey, userKey;
        ~TCleanUp() {
            removeTree(destination);
            SHDeleteKeyA(HKEY_LOCAL_MACHINE, settingsKey.c_str());
            SHDeleteKeyA(HKEY_CURRENT_USER, userKey.c_str());
        }
    } cleanUp{destination, settingsKey, userKey};

    const std::string programs = commonFolder("Common Programs");
    const std::string programFolder = programs + "\\" + programFolderName;
    const std::string desktopLink = commonFolder("Common Desktop") + "\\" + product + ".lnk";
    // Deleting any old desktop link first means the later link check proves that this run made it.
    DeleteFileA(desktopLink.c_str());

    // Install: name, company, another destination, another program folder, the desktop icon.
    TProcess setup;
    // The third argument is the working directory, the setup folder itself.
    checks.check(setup.Start(folder.Program(), "", folder.Path()), "setup.exe starts");
    TWizard w{checks, setup};
    // Without the wizard window nothing can be driven, so the test stops here and cleanUp still
    // runs.
    if (!w.open(product + " Setup")) return;
    // The name and company typed here come back as the Name and Company values under the
    // publisher's key.
    w.toDestination("Ann Example", "Example Ltd.");
    w.browseTo(destination);
    checks.equal(text(w["PathLabel"]), destination, "the destination is the one chosen");
    // next(n) takes the number of the page to reach; 4 is the program folder page.
    w.next(4);
    // This name is both the folder checked under Common Programs and the "Program Folder" value.
    setText(w["FolderEdit"], programFolderName);
    w.next(5);
    // Page 6 is never requested; reaching 7 means the copying finished.
    if (!w.next(7)) return; // the installation runs between the summary and the last page
    // Ticking the box is what makes desktopLink, which is checked below and must be gone after
    // uninstallation.
    w.tickDesktop();
    w.finish();
    // Waiting for the exit ensures that all files and values are written before they are read.
    checks.equal(setup.WaitExit(), 0L, "Finish ends the program with 0");

    // Files and folders.
    const struct {
        const char* path;
        const char* item;
    } files[] = {{"\\docs\\first.txt", "items\\1.twi"},
                 {"\\docs\\second.txt", "items\\2.twi"},
                 {"\\copy of first.txt", "items\\1.twi"},
                 {"\\sample.exe", "items\\3.twi"}};
    // Whole contents are compared, so a truncated or re-encoded copy fails.
    for (const auto& f : files)
        checks.check(readFile(destination + f.path) == readFile(fixture(f.item)),
                     std::string("installed with the item's bytes: ") + f.path);
    // Uninstallation needs the package next to uninst.exe, so its copy must match the setup
    // folder's byte for byte.
    checks.equal(readFile(destination + "\\_setup.pkg"), readFile(folder.Path() + "\\_setup.pkg"),
                 "the enciphered package is copied beside uninst.exe");
    // uninst.exe is expected to be a byte copy of the setup program under test.
    checks.equal(readFile(destination + "\\uninst.exe"), readFile(gSetupExe), "uninst.exe is the setup program");

    // Registry values, each with its type and bytes.
    checkValues(
        checks,
        {
            {HKEY_LOCAL_MACHINE, settingsKey, "Path", REG_SZ, destination + "\\docs" + std::string(1, '\0')},
            {HKEY_LOCAL_MACHINE, settingsKey, "", REG_SZ, std::string("default text\0", 13)},
            {HKEY_LOCAL_MACHINE, settingsKey, "Expand", REG_EXPAND_SZ, std::string("%SystemRoot%\\x\0", 15)},
            {HKEY_LOCAL_MACHINE, settingsKey, "Multi", REG_MULTI_SZ, windowsFolder() + "\\y" + std::string(2, '\0')},
            {HKEY_LOCAL_MACHINE, settingsKey, "Count", REG_DWORD, std::string("\x2A\0\0\0", 4)},
            {HKEY_LOCAL_MACHINE, settingsKey, "Flags", REG_BINARY, std::string("\x05", 1)},
            {HKEY_CURRENT_USER, userKey, "Mode", REG_DWORD, std::string("\xFF\xFF\xFF\xFF", 4)},
            {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product, "DisplayName",
             REG_SZ, product + std::string(1, '\0')},
            {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product,
             "UninstallString", REG_SZ, "\"" + destination + "\\uninst.exe\" -uninstall" + std::string(1, '\0')},
            {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product,
             "QuietUninstallString", REG_SZ, "\"" + destination + "\\uninst.exe\" /S" + std::string(1, '\0')},
            {HKEY_LOCAL_MACHINE, "SOFTWARE\\" + publisher + "\\" + product, "Company", REG_SZ,
             std::string("Example Ltd.\0", 13)},
            {HKEY_LOCAL_MACHINE, "SOFTWARE\\" + publisher + "\\" + product, "Name", REG_SZ,
             std::string("Ann Example\0", 12)},
            {HKEY_LOCAL_MACHINE, "SOFTWARE\\" + publisher + "\\" + product, "Program Folder", REG_SZ,
             programFolderName + std::string(1, '\0')},
        });

    // Shortcuts: present here, their insides read by lnkinfo after the driver (links.txt).
    checkLinks(checks,
               {
                   {programFolder + "\\" + product + ".lnk", destination + "\\sample.exe", destination, product},
                   {programFolder + "\\Manual.lnk", destination + "\\docs\\second.txt", destination + "\\docs",
                    "Manual"},
                   {desktopLink, destination + "\\sample.exe", destination, product},
               },
               "link");
    // No check looks for Ghost.lnk's target; the absent link alone shows the record was skipped.
    checks.check(!exists(programFolder + "\\Ghost.lnk"), "a shortcut whose target is missing is not made");

    // Uninstall through the entry's program, answered Yes.
    checks.equal(uninstallAnsweredYes(checks, destination), 0L, "the uninstallation ends the program with 0");
    // The copy that did the work removes uninst.exe and the folder once the original has ended.
    checks.check(waitFor([] { return processesNamed("uninst.exe").empty(); }), "no uninst.exe is left running");

    // Reusing the files table means every installed file, including the second copy of item 1,
    // must be deleted.
    for (const auto& f : files) checks.check(!exists(destination + f.path), std::string("removed: ") + f.path);
    checks.check(!exists(destination + "\\docs"), "the emptied docs folder is removed");
    checks.check(!exists(destination + "\\uninst.exe"), "uninst.exe is removed");
    // This holds only after the waitFor above, because uninst.exe inside the folder is removed
    // once the original process has ended.
    checks.check(!exists(destination), "the emptied destination folder is removed");
    checks.check(!exists(destination + "\\_setup.pkg"), "the package copy is gone");
    checks.check(!exists(programFolder), "the program folder the installation made is removed");
    checks.check(!exists(desktopLink), "the desktop shortcut is removed");
    // The key held only the package's values, so removing them leaves it empty and it must go.
    checks.check(!keyExists(HKEY_LOCAL_MACHINE, settingsKey), "the package's emptied key is removed");
    checks.check(!keyExists(HKEY_CURRENT_USER, userKey), "the package's user key is removed");
    checks.check(!keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product),
                 "the uninstall entry is removed");
    // The product key lies under the publisher key, so the publisher key's absence covers both.
    checks.check(!keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + publisher),
                 "the product and publisher keys are removed");
}

} // namespace gui

namespace gui {

// The demo's installation: the setup folder the demo script prepared, every page photographed,
// the default destination and program folder, the desktop icon ticked.
void installForTheDemo(TChecks& checks) {
    // The program's folder is the part of gSetupExe before its last backslash; with no backslash,
    // substr(0, npos) keeps the whole string.
    const std::string folder = gSetupExe.substr(0, gSetupExe.find_last_of('\\'));
    TProcess setup;
    // Running from that folder makes setup.exe use the package the demo script prepared.
    checks.check(setup.Start(gSetupExe, "", folder), "setup.exe starts");
    TWizard w{checks, setup};
    if (!w.open("")) return;
    // Page 0 is confirmed before the first photographs.
    w.onPage(0);
    // Only this shot is taken without the form argument; every later one is given w.form.
    shot("00-screen");
    shot("01-introduction", w.form);
    w.next(1);
    shot("02-welcome", w.form);
    w.next(2);
    // The edits are filled here, not with toDestination, so that the user information page can be
    // photographed filled in.
    setText(w["NameEdit"], "Ann Example");
    setText(w["CompanyEdit"], "Example Ltd.");
    shot("03-user-information", w.form);
    w.next(3);
    shot("04-destination", w.form);
    // The destination and program folder pages are left at their defaults.
    w.next(4);
    shot("05-program-folder", w.form);
    w.next(5);
    shot("06-start-copying", w.form);
    // Past the summary the installation runs; if page 7 never comes there is nothing more to
    // photograph.
    if (!w.next(7)) return;
    w.tickDesktop();
    shot("07-setup-complete", w.form);
    w.finish();
    checks.equal(setup.WaitExit(), 0L, "Finish ends the program with 0");
}

// The demo's uninstallation, started the way the list of installed programs starts it: by the
// uninstall entry's command line.
void uninstallForTheDemo(TChecks& checks) {
    // This product's entry is expected to have been written by the demo installation.
    const std::string product = "Tarnwick Notepad";
    const auto command =
        readString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product,
                   "UninstallString");
    // The parsing below needs a value starting with a quote and holding more than that quote, so
    // anything else stops here.
    if (!checks.check(command.has_value() && command->size() > 2 && (*command)[0] == '"',
                      "the uninstall entry has a quoted program"))
        return;
    const std::string program = command->substr(1, command->find('"', 1) - 1);
    // Everything after the closing quote is kept, in the example " -uninstall" with its leading
    // space.
    const std::string arguments = command->substr(command->find('"', 1) + 1);
    TProcess uninstall;
    // The leading spaces are dropped from the arguments, and the working directory is the
    // program's own folder.
    checks.check(uninstall.Start(program, arguments.substr(arguments.find_first_not_of(' ')),
                                 program.substr(0, program.find_last_of('\\'))),
                 "uninst.exe starts");
    // "#32770" is the standard dialog window class; if no such question appears, no click is made
    // and the test only waits for the exit.
    if (HWND box = waitWindow(uninstall.Pid(), "#32770", "Confirm Application Unistallation")) {
        shot("08-uninstall-question");
        click(checks, GetDlgItem(box, IDYES), "Yes, remove it");
    }
    // The uninstallation is given a limit of 30000 on its wait.
    checks.equal(uninstall.WaitExit(30000), 0L, "the uninstallation ends the program");
}

} // namespace gui

namespace gui {

// The installation's own failures as a user meets them: the message in the application's plain
// dialog, then the end of the program with nothing of the run left in the temporary folder.
void installationFailures(TChecks& checks) {
    // The count of temporary folders under this folder is taken before and after each case to show
    // the run removed its own.
    const std::string templates = commonFolder("Common Templates");
    const struct {
        const char* label;
        bool withData;
        const char* folderRecord; // a folder record that cannot be created, or nullptr
        long exitCode;            // 3: stopped before any change; 5: changes made and undone
        std::vector<std::string> messages;
    } cases[] = {
        {"no data file", false, nullptr, 3, {"The data file is currupted!!!"}},
        {"a folder that cannot be created",
         true,
         "[INSTALLDIR]\\bad|name",
         5,
         {"Can't create directory!!!\nIf you don't have permissions to create directories or work with files please "
          "ask your administrator!",
          "Installation is not compleated! Setup has undone its changes: nothing on this computer was changed."}},
    };
    // Each case gets a fresh setup folder and process, so one failure cannot leave state for the
    // next.
    for (const auto& c : cases) {
        checks.note(c.label);
        TSetupFolder folder("failure");
        TPackage p = samplePackage();
        // A '|' is not allowed in a Windows file name, so this folder record fails; it is placed
        // before the sample's own records.
        if (c.folderRecord != nullptr) p.files.insert(p.files.begin(), {frFolder, 0, c.folderRecord});
        folder.Package(p);
        // Deleting the data file gives the "no data file" case, expected to stop with 3 before any
        // change.
        if (!c.withData) DeleteFileA((folder.Path() + "\\_setup.dat").c_str());
        // Counted before setup starts, so the run's own temporary folder is not included.
        const size_t foldersBefore = temporaryFolders(templates).size();
        TProcess setup;
        setup.Start(folder.Program(), "", folder.Path());
        TWizard w{checks, setup};
        // If the wizard does not open, this case is skipped and the loop goes on to the next.
        if (!w.open("Tool Setup")) continue;
        w.toSummary();
        w.startCopying();
        // The messages must come in this order, each in its own box.
        for (const std::string& expected : c.messages) {
            HWND box = waitWindow(setup.Pid(), "#32770", "Tarnwick Setup");
            // A missing box ends this case's message checks, but the exit code and leftovers are
            // still checked.
            if (!checks.check(box != nullptr, "a message shows")) break;
            checks.equal(dialogText(box), expected, "the message");
            click(checks, GetDlgItem(box, IDOK), "OK");
            // Waiting for the box to close keeps the next waitWindow from finding the box just
            // answered.
            waitFor([&] { return !IsWindow(box); });
        }
        // The second case expects 5, changes made and undone, after both of its messages.
        checks.equal(setup.WaitExit(), c.exitCode, "the program's exit code after the failure");
        checks.equal(temporaryFolders(templates).size(), foldersBefore, "the private temporary folder is removed");
        // tool.exe must not exist under C:\Apps\Tool after either failure.
        checks.check(!exists("C:\\Apps\\Tool\\tool.exe"), "nothing was copied");
    }
}

} // namespace gui

namespace gui {

namespace {

using tarnwick::test_support::systemTemporaryFolder;
using tarnwick::test_support::wineDrivePath;
using tarnwick::test_support::writeFile;

// Lays v out as four little-endian bytes, the form a REG_DWORD holds: dword(42) gives 2A 00 00 00,
// dword(0xFFFFFFFF) gives four FF bytes. The top byte needs no mask, because the shift leaves only
// 8 bits.
std::string dword(std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

} // namespace

// A product folder and manifest made here, built into a setup folder by tarnwick-pack.exe, then
// installed and uninstalled through the windows: files, values of every kind, the uninstall
// entry with the packager's extra fields, shortcuts, and after the uninstallation nothing of the
// uninstall entry's key.
void installPackedAndUninstall(TChecks& checks) {
    // Unlike the first scenario, the product name carries kPid, so the uninstall key is also
    // specific to this run.
    const std::string product = "Tarnwick Packed " + kPid;
    const std::string publisher = "Tarnwick E2E " + kPid;
    const std::string settingsKey = "SOFTWARE\\Tarnwick E2E Settings " + kPid;
    const std::string userKey = "Software\\Tarnwick E2E " + kPid;
    const std::string destination = "C:\\Apps\\Packed Sample " + kPid;
    const std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;

    const std::string work = systemTemporaryFolder() + "tarnwick-packed-" + kPid;
    const std::string source = work + "\\product";
    // Old leftovers under work are cleared before the folders are made again.
    removeTree(work);
    CreateDirectoryA(work.c_str(), nullptr);
    CreateDirectoryA(source.c_str(), nullptr);
    CreateDirectoryA((source + "\\docs").c_str(), nullptr);
    // Twenty thousand numbered lines make this source by far the largest, so it sets most of
    // EstimatedSize.
    const std::string second = [] {
        std::string s;
        for (int i = 1; i <= 20000; ++i) s += "line " + std::to_string(i) + " of the second file\n";
        return s;
    }();
    const struct {
        const char* path;
        std::string bytes;
    } sources[] = {{"\\docs\\first.txt", "first file\r\n"},
                   {"\\docs\\second.txt", second},
                   {"\\sample.exe", "MZ pretend program"}};
    // Each write is checked, since a missing source would make the packager or the byte
    // comparisons fail later for a less clear reason.
    for (const auto& s : sources)
        checks.check(writeFile(source + s.path, s.bytes), std::string("source written: ") + s.path);
    // Mode's 4294967295 is 0xFFFFFFFF, the same bytes the first scenario got from -1. The manifest
    // names no program folder, and the test expects the product name to be used.
    const std::string manifest =
        "[product]\n"
        "name        = '" +
        product +
        "'\n"
        "publisher   = '" +
        publisher +
        "'\n"
        "version     = '3.1.4'\n"
        "destination = '" +
        destination +
        "'\n"
        "main        = '[INSTALLDIR]\\sample.exe'\n"
        "\n[uninstall]\n"
        "publisher_url = 'https://example.com/packed'\n"
        "help_url      = 'https://example.com/packed/help'\n"
        "\n[[files]]\nsource = 'product'\nto = '[INSTALLDIR]'\n"
        "\n[[files]]\nsource = 'product/docs/first.txt'\nto = '[INSTALLDIR]'\nrename = 'copy of first.txt'\n"
        "\n[[registry]]\nkey = 'HKLM\\" +
        settingsKey +
        "'\nname = 'Path'\ndata = '[INSTALLDIR]\\docs'\n"
        "\n[[registry]]\nkey = 'HKLM\\" +
        settingsKey +
        "'\nname = '(Default)'\ndata = 'default text'\n"
        "\n[[registry]]\nkey = 'HKLM\\" +
        settingsKey +
        "'\nname = 'Expand'\nkind = 'expandable-string'\ndata = '%SystemRoot%\\x'\n"
        "\n[[registry]]\nkey = 'HKLM\\" +
        settingsKey +
        "'\nname = 'Multi'\nkind = 'multi-string'\ndata = '[WINDIR]\\y'\n"
        "\n[[registry]]\nkey = 'HKLM\\" +
        settingsKey +
        "'\nname = 'Count'\nkind = 'number'\ndata = 42\n"
        "\n[[registry]]\nkey = 'HKLM\\" +
        settingsKey +
        "'\nname = 'Flags'\nkind = 'binary'\ndata = '101'\n"
        "\n[[registry]]\nkey = 'HKCU\\" +
        userKey +
        "'\nname = 'Mode'\nkind = 'number'\ndata = 4294967295\n"
        "\n[[shortcuts]]\nname = 'Manual'\ntarget = '[INSTALLDIR]\\docs\\second.txt'\n";
    checks.check(writeFile(work + "\\tarnwick.toml", manifest), "manifest written");

    // Besides the first scenario's cleanup, this also removes the work folder and the uninstall
    // key, which the packer fills with extra fields.
    struct TCleanUp {
        std::string work, destination, settingsKey, userKey, uninstallKey;
        ~TCleanUp() {
            removeTree(work);
            removeTree(destination);
            SHDeleteKeyA(HKEY_LOCAL_MACHINE, settingsKey.c_str());
            SHDeleteKeyA(HKEY_CURRENT_USER, userKey.c_str());
            SHDeleteKeyA(HKEY_LOCAL_MACHINE, uninstallKey.c_str());
        }
    } cleanUp{work, destination, settingsKey, userKey, uninstallKey};

    // The packager, the Windows build, as a publisher on Windows runs it.
    const std::string setupFolder = work + "\\setup";
    TProcess pack;
    // --arch follows the pointer size of this test build. work is both the manifest's folder and
    // the working directory, so the relative source 'product' names the folder made above.
    checks.check(pack.Start(wineDrivePath(TARNWICK_PACK_EXE),
                            "build \"" + work + "\\tarnwick.toml\" -o \"" + setupFolder + "\" --stub \"" + gSetupExe +
                                "\" --arch " + (sizeof(void*) == 8 ? "x64" : "x86"),
                            work),
                 "tarnwick-pack.exe starts");
    // Without a built setup folder there is nothing to install, so a non-zero exit ends the
    // scenario.
    if (!checks.equal(pack.WaitExit(120000), 0L, "tarnwick-pack.exe builds the setup folder")) return;

    const std::string programs = commonFolder("Common Programs");
    // With the program folder page left untouched, the folder is expected to be named after the
    // product.
    const std::string programFolder = programs + "\\" + product;
    const std::string desktopLink = commonFolder("Common Desktop") + "\\" + product + ".lnk";

    TProcess setup;
    checks.check(setup.Start(setupFolder + "\\setup.exe", "", setupFolder), "setup.exe starts");
    TWizard w{checks, setup};
    if (!w.open(product + " Setup")) return;
    w.toDestination("Ann Example", "Example Ltd.");
    // Only the manifest sets the destination here, so this shows it reached the wizard's default.
    checks.equal(text(w["PathLabel"]), destination, "the destination is the manifest's");
    w.next(4);
    w.next(5);
    // No desktop box is ticked, so only the program folder links are checked below.
    if (!w.next(7)) return;
    w.finish();
    checks.equal(setup.WaitExit(), 0L, "Finish ends the program with 0");

    const struct {
        const char* installed;
        const char* source;
    } files[] = {{"\\docs\\first.txt", "\\docs\\first.txt"},
                 {"\\docs\\second.txt", "\\docs\\second.txt"},
                 {"\\copy of first.txt", "\\docs\\first.txt"},
                 {"\\sample.exe", "\\sample.exe"}};
    // The sum counts first.txt twice, once for each installed copy. With the sources written above
    // it is 588894 + 12 + 12 + 18 = 588936 bytes.
    std::uint32_t installedBytes = 0;
    for (const auto& f : files) {
        const std::string bytes = readFile(source + f.source);
        installedBytes += static_cast<std::uint32_t>(bytes.size());
        checks.check(readFile(destination + f.installed) == bytes,
                     std::string("installed with the source's bytes: ") + f.installed);
    }

    const std::string z(1, '\0');
    // EstimatedSize is rounded up to whole KiB: (588936 + 1023) / 1024 = 576. A DWORD is built
    // with dword() and a string ends in z.
    checkValues(checks,
                {
                    {HKEY_LOCAL_MACHINE, settingsKey, "Path", REG_SZ, destination + "\\docs" + z},
                    {HKEY_LOCAL_MACHINE, settingsKey, "", REG_SZ, "default text" + z},
                    {HKEY_LOCAL_MACHINE, settingsKey, "Expand", REG_EXPAND_SZ, "%SystemRoot%\\x" + z},
                    {HKEY_LOCAL_MACHINE, settingsKey, "Multi", REG_MULTI_SZ, windowsFolder() + "\\y" + z + z},
                    {HKEY_LOCAL_MACHINE, settingsKey, "Count", REG_DWORD, dword(42)},
                    {HKEY_LOCAL_MACHINE, settingsKey, "Flags", REG_BINARY, "\x05"},
                    {HKEY_CURRENT_USER, userKey, "Mode", REG_DWORD, dword(0xFFFFFFFF)},
                    {HKEY_LOCAL_MACHINE, uninstallKey, "DisplayName", REG_SZ, product + z},
                    {HKEY_LOCAL_MACHINE, uninstallKey, "UninstallString", REG_SZ,
                     "\"" + destination + "\\uninst.exe\" -uninstall" + z},
                    {HKEY_LOCAL_MACHINE, uninstallKey, "DisplayVersion", REG_SZ, "3.1.4" + z},
                    {HKEY_LOCAL_MACHINE, uninstallKey, "Publisher", REG_SZ, publisher + z},
                    {HKEY_LOCAL_MACHINE, uninstallKey, "DisplayIcon", REG_SZ, destination + "\\sample.exe" + z},
                    {HKEY_LOCAL_MACHINE, uninstallKey, "InstallLocation", REG_SZ, destination + z},
                    {HKEY_LOCAL_MACHINE, uninstallKey, "EstimatedSize", REG_DWORD,
                     dword((installedBytes + 1023) / 1024)},
                    {HKEY_LOCAL_MACHINE, uninstallKey, "URLInfoAbout", REG_SZ, "https://example.com/packed" + z},
                    {HKEY_LOCAL_MACHINE, uninstallKey, "HelpLink", REG_SZ, "https://example.com/packed/help" + z},
                    {HKEY_LOCAL_MACHINE, uninstallKey, "NoModify", REG_DWORD, dword(1)},
                    {HKEY_LOCAL_MACHINE, uninstallKey, "NoRepair", REG_DWORD, dword(1)},
                });

    // No desktop link is expected, since the box was not ticked in this run.
    checkLinks(checks,
               {
                   {programFolder + "\\" + product + ".lnk", destination + "\\sample.exe", destination, product},
                   {programFolder + "\\Manual.lnk", destination + "\\docs\\second.txt", destination + "\\docs",
                    "Manual"},
               },
               "packed-link");

    // This scenario does not wait for leftover uninst.exe processes, so its checks below do not
    // include uninst.exe or the destination folder itself.
    checks.equal(uninstallAnsweredYes(checks, destination), 0L, "the uninstallation ends the program");

    for (const auto& f : files)
        checks.check(!exists(destination + f.installed), std::string("removed: ") + f.installed);
    checks.check(!exists(destination + "\\docs"), "the emptied docs folder is removed");
    checks.check(!exists(programFolder), "the program folder is removed");
    checks.check(!keyExists(HKEY_LOCAL_MACHINE, settingsKey), "the package's key is removed");
    checks.check(!keyExists(HKEY_CURRENT_USER, userKey), "the package's user key is removed");
    // The packer's extra fields, such as EstimatedSize and NoModify, must be removed with the key
    // too, not left in a key that outlives the entry.
    checks.check(!keyExists(HKEY_LOCAL_MACHINE, uninstallKey),
                 "nothing of the uninstall entry's key is left, extra fields included");
    checks.check(!keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + publisher),
                 "the product and publisher keys are removed");
}

} // namespace gui
