// Scenarios that walk the wizard: the pages, Cancel, Browse, the last page.
#include "wizard_steps.h"

#include "package/package_writer.h"

#include <shlwapi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace gui {

using tarnwick::TPackage;

// Makes one pass over every page with a picture and a readme, checking the background, the layout,
// focus, the summary, the installed files and registry entries, and the shortcut and Read Me
// actions of Finish.
void walkThePages(TChecks& checks) {
    TSetupFolder folder("walk");
    TPackage package = samplePackage();
    package.header.pictureName = "intro.jpg";
    folder.Package(package);
    folder.File("intro.jpg", readFile(TARNWICK_SOURCE_DIR "/examples/notepad/art/intro.jpg"));
    folder.File("readme.txt", "Read me first.\r\n");
    // A fresh Wine prefix has no ".txt" association; a Windows system has one.
    TRegistryValue textFiles(HKEY_CLASSES_ROOT, ".txt", "", "txtfile");
    const std::string templates = commonFolder("Common Templates");
    // Counted before start, so the check below can expect exactly one more folder while Setup runs
    // and the same count again after it ends.
    const size_t foldersBefore = temporaryFolders(templates).size();
    TProcess setup;
    checks.check(setup.Start(folder.Program(), "", folder.Path()), "setup.exe starts");
    TWizard w{checks, setup};
    if (!w.open("Tool Setup")) return;
    HWND background = findWindow(setup.Pid(), "TTWForm", "Tool Setup");
    checks.check(background != nullptr, "the background window is captioned \"Tool Setup\"");
    // The background: maximised, the gradient from blue at the top to black at the bottom over
    // its whole client area; the wizard in its middle.
    RECT client{};
    GetClientRect(background, &client);
    // Allows 8 pixels less than the screen width for the maximised window's client area.
    checks.check(client.right >= GetSystemMetrics(SM_CXSCREEN) - 8, "the background window fills the screen's width");
    // Both samples sit 3 pixels from the right edge, where the centred wizard does not cover the
    // gradient; the top sample is on row 1 and the bottom one two rows above the client bottom.
    const COLORREF top = screenPixel(background, client.right - 3, 1);
    const COLORREF bottom = screenPixel(background, client.right - 3, client.bottom - 2);
    checks.check(GetBValue(top) > 240 && GetRValue(top) == 0, "the gradient starts blue at the top");
    checks.check(GetBValue(bottom) < 10 && GetRValue(bottom) == 0, "and ends black at the bottom");
    const RECT outer = windowRect(background), wizard = windowRect(w.form);
    // Compares the sums of opposite edges, which are twice the centres, so a tolerance of 2 allows
    // one pixel: a background from 0 to 1024 and a wizard from 167 to 857 both sum to 1024.
    checks.check(std::abs((outer.left + outer.right) - (wizard.left + wizard.right)) <= 2 &&
                     std::abs((outer.top + outer.bottom) - (wizard.top + wizard.bottom)) <= 2,
                 "the wizard sits in the middle of the background window");
    w.onPage(0);
    checks.check(!enabled(w["BackButton"]) && enabled(w["NextButton"]), "Introduction: Back disabled, Next enabled");
    checks.equal(temporaryFolders(templates).size(), foldersBefore + 1, "one private temporary folder is made");
    // Each row is name, left, top, width and height, checked on the 690 by 496 form: Panel2 at top
    // 453 with height 43 ends at 496. Controls from every notebook page are listed, not only the
    // visible one.
    checkLayout(
        checks, w.form, 690, 496,
        {{"Panel1", 0, 0, 690, 57},          {"Notebook1", 172, 59, 518, 394}, {"Panel2", 0, 453, 690, 43},
         {"BackButton", 392, 10, 75, 25},    {"NextButton", 472, 10, 75, 25},  {"Button3", 608, 10, 75, 25},
         {"TextLabel1", 40, 168, 441, 177},  {"TextLabel3", 40, 40, 433, 57},  {"NameEdit", 96, 170, 377, 21},
         {"CompanyEdit", 96, 202, 377, 21},  {"TextLabel4", 40, 40, 433, 33},  {"Label5", 40, 80, 433, 81},
         {"GroupBox1", 40, 173, 433, 49},    {"PathLabel", 8, 22, 329, 13},    {"BrowseButton", 350, 16, 75, 25},
         {"Label6", 40, 40, 433, 41},        {"FolderEdit", 40, 96, 433, 21},  {"ListBox", 40, 144, 433, 209},
         {"Label9", 40, 40, 433, 73},        {"Memo1", 40, 128, 433, 225},     {"ProgressLabel", 32, 168, 457, 13},
         {"ProgressBar1", 32, 184, 457, 17}, {"TextLabel5", 40, 40, 433, 81},  {"ReadmeCBox", 40, 157, 13, 17},
         {"Label11", 40, 160, 433, 13},      {"DesktopCBox", 40, 189, 13, 17}, {"Label12", 40, 192, 433, 13},
         {"RunCBox", 40, 221, 13, 17},       {"TextLabel6", 40, 224, 433, 13}});
    const COLORREF intro = screenPixel(w.form, kIntroX, kIntroY);
    // Expects a reddish pixel from intro.jpg at the fixed Introduction point, where the unreadable
    // picture in startUpPackages leaves white.
    checks.check(GetRValue(intro) > 180 && GetBValue(intro) < 120, "the package's JPEG picture shows on Introduction");
    shot("00-screen");
    shot("01-introduction", w.form);

    w.next(1);
    checks.check(enabled(w["BackButton"]), "Back is enabled after the first Next");
    checks.equal(text(w["NameLabel1"]), std::string("Tool Setup"), "welcome title");
    checks.equal(text(w["TextLabel1"]),
                 std::string("The Tarnwick Setup will install Tool on your computer. To continue press Next."),
                 "welcome text");
    shot("02-welcome", w.form);

    w.next(2);
    checks.equal(focused(setup.Pid()), w["NameEdit"], "User Information focuses the name");
    // Next follows the name field as it changes: empty disables it, any text enables it, and the
    // company may stay empty.
    checks.check(!enabled(w["NextButton"]), "Next is disabled while the name is empty");
    setText(w["NameEdit"], "Ann");
    checks.check(enabled(w["NextButton"]), "typing a name enables Next");
    setText(w["NameEdit"], "");
    checks.check(!enabled(w["NextButton"]), "deleting the name disables Next again");
    setText(w["NameEdit"], "Ann");
    setText(w["CompanyEdit"], "");
    shot("03-user-information", w.form);

    w.back(1);
    w.back(0);
    checks.check(!enabled(w["BackButton"]), "Back from Welcome reaches Introduction and disables Back");
    w.next(1);
    w.next(2);
    // Coming back to User Information keeps the typed name, so Next is enabled at once.
    checks.check(enabled(w["NextButton"]), "with a name typed, Next stays enabled on User Information");

    // Enter in the name field presses the default button, Next.
    PostMessageA(w["NameEdit"], WM_KEYDOWN, VK_RETURN, 0);
    // 0xC0000001 is the usual key-up lParam: a repeat count of 1 with the previous-state and
    // transition bits set.
    PostMessageA(w["NameEdit"], WM_KEYUP, VK_RETURN, 0xC0000001);
    // Waiting for the destination page proves that Enter acted as Next.
    w.onPage(3);
    checks.equal(text(w["PathLabel"]), std::string("C:\\Apps\\Tool"), "the destination is the package's");
    checks.equal(text(w["TextLabel4"]), std::string("Setup will install Tool in the folowing folder."),
                 "destination text");
    checks.equal(focused(setup.Pid()), w["NextButton"], "the destination page focuses Next");
    shot("04-destination", w.form);

    w.next(4);
    // With no program folder name given, the product name Tool is proposed.
    checks.equal(text(w["FolderEdit"]), std::string("Tool"), "an empty program folder name gives the product name");
    shot("05-program-folder", w.form);

    // Nine lines spelled exactly as the program writes them, including its misspelling; the empty
    // company leaves a trailing space after "Company:".
    const std::vector<std::string> summary = {"Destination Folder:", "     C:\\Apps\\Tool", "",
                                              "Program Folder:",     "     Tool",           "",
                                              "User Inforation:",    "     Name: Ann",      "     Company: "};
    w.next(5);
    checks.check(w.memoLines() == summary, "the summary has its nine lines");
    shot("06-start-copying", w.form);
    w.back(4);
    w.next(5);
    // Leaving and re-entering the summary must rebuild it, so the same nine lines are compared,
    // not eighteen.
    checks.check(w.memoLines() == summary, "entering the summary again fills it afresh, not twice");

    w.next(7);
    // Next on the summary ran the installation before reaching the last page.
    checks.equal(readFile("C:\\Apps\\Tool\\tool.exe"), std::string("item 1"), "the main item is installed");
    checks.check(exists("C:\\Apps\\Tool\\uninst.exe"), "uninst.exe is placed beside the product");
    checks.equal(readString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool",
                            "UninstallString")
                     .value_or(""),
                 std::string("\"C:\\Apps\\Tool\\uninst.exe\" -uninstall"),
                 "the uninstall entry quotes the program's path");
    checks.equal(readString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarnwick Tests\\Tool", "Name").value_or(""),
                 std::string("Ann"), "the product key keeps the user's name");
    checks.equal(text(w["NextButton"]), std::string("Finish"), "the last page has Finish");
    checks.check(!visible(w["BackButton"]) && !visible(w["Button3"]), "the last page hides Back and Cancel");
    for (const char* name : {"ReadmeCBox", "Label11", "DesktopCBox", "Label12", "RunCBox", "TextLabel6"})
        checks.check(visible(w[name]), std::string(name) + " shows with a readme and a main program");
    // With all options shown, focus starts on ReadmeCBox.
    checks.equal(focused(setup.Pid()), w["ReadmeCBox"], "the first option has the focus");
    // Tab walks the options in their order.
    for (const char* next : {"DesktopCBox", "RunCBox"}) {
        // Posted to whichever control has focus now, so each press starts where the previous Tab
        // left off.
        PostMessageA(focused(setup.Pid()), WM_KEYDOWN, VK_TAB, 0);
        PostMessageA(focused(setup.Pid()), WM_KEYUP, VK_TAB, 0xC0000001);
        checks.check(waitFor([&] { return focused(setup.Pid()) == w[next]; }, 3000),
                     std::string("Tab moves on to ") + next);
    }
    // The six leading spaces are part of the label text.
    checks.equal(text(w["TextLabel6"]), std::string("      Yes, I want to launch Tool now."), "launch option text");
    shot("07-setup-complete", w.form);

    // Each label toggles its own box.
    const std::pair<const char*, const char*> toggles[] = {
        {"Label11", "ReadmeCBox"}, {"Label12", "DesktopCBox"}, {"TextLabel6", "RunCBox"}};
    // Each label is clicked twice, so every box ends unticked before the next step.
    for (const auto& [label, box] : toggles) {
        clickAt(w[label], 120, 5);
        checks.check(waitFor([&] { return checked(w[box]); }, 3000), std::string(label) + " ticks " + box);
        clickAt(w[label], 120, 5);
        checks.check(waitFor([&] { return !checked(w[box]); }, 3000), std::string(label) + " unticks " + box);
    }
    // Ticks Read Me and desktop again and leaves Run unticked, so Finish does not launch Tool.
    for (const char* label : {"Label11", "Label12"}) clickAt(w[label], 120, 5);
    waitFor([&] { return checked(w["ReadmeCBox"]) && checked(w["DesktopCBox"]); }, 3000);

    const std::string desktopLink = commonFolder("Common Desktop") + "\\Tool.lnk";
    // Deleted first so the check after Finish shows that this run wrote the shortcut.
    DeleteFileA(desktopLink.c_str());
    w.finish();
    checks.equal(setup.WaitExit(), 0L, "Finish ends the program with 0");
    checks.check(exists(desktopLink), "Finish with the desktop option writes " + desktopLink);
    DeleteFileA(desktopLink.c_str());
    // The Read Me option opens readme.txt through the shell: Wine's Notepad shows it.
    HWND notepad = nullptr;
    // Polls for a visible window of class Notepad; the null check below judges the result.
    waitFor([&] { return (notepad = FindWindowA("Notepad", nullptr)) != nullptr && IsWindowVisible(notepad); });
    if (checks.check(notepad != nullptr, "Finish with the Read Me option opens readme.txt")) {
        checks.check(text(notepad).find("readme") != std::string::npos,
                     "the editor shows readme.txt: " + text(notepad));
        PostMessageA(notepad, WM_CLOSE, 0, 0);
        checks.check(waitFor([&] { return !IsWindow(notepad); }), "the editor closes again");
    }
    // Back to the count from before start, so Finish removed the private folder.
    checks.equal(temporaryFolders(templates).size(), foldersBefore, "the private temporary folder is removed");
}

void cancelAndResume(TChecks& checks) {
    TSetupFolder folder("cancel");
    folder.Package(samplePackage());
    TProcess setup;
    setup.Start(folder.Program(), "", folder.Path());
    TWizard w{checks, setup};
    if (!w.open("Tool Setup")) return;
    w.next(1);
    // Button3 is Cancel; on the Welcome page it opens the exit question.
    click(checks, w["Button3"], "Cancel");
    HWND exitForm = waitWindow(setup.Pid(), "TExitForm", "Exit Setup");
    if (!checks.check(exitForm != nullptr, "Cancel shows the exit question")) return;
    // The wizard form must stay disabled while the question is shown.
    checks.check(!enabled(w.form), "the wizard waits behind the question");
    const RECT background = windowRect(findWindow(setup.Pid(), "TTWForm", ""));
    const RECT dialog = windowRect(exitForm);
    const int width = dialog.right - dialog.left, height = dialog.bottom - dialog.top;
    // The question sits 10 pixels in from the background's right and bottom edges, measured from
    // the background's size, not its position: with a 1024-wide background and a 351-wide dialog,
    // left is 1024 - 351 - 10 = 663.
    checks.equal(dialog.left, (background.right - background.left) - width - 10, "the question's left edge");
    checks.equal(dialog.top, (background.bottom - background.top) - height - 10, "the question's top edge");
    checkLayout(checks, exitForm, 345, 182,
                {{"Label1", 16, 16, 297, 33},
                 {"Label2", 16, 56, 297, 33},
                 {"Label3", 16, 96, 297, 33},
                 {"Button1", 176, 144, 75, 25},
                 {"Button2", 256, 144, 75, 25}});
    checks.equal(text(control(exitForm, "Button1")), std::string("&Resume"), "Resume button");
    checks.equal(text(control(exitForm, "Button2")), std::string("E&xit Setup"), "Exit Setup button");
    shot("08-exit-question");
    click(checks, control(exitForm, "Button1"), "Resume");
    // Resume must hide the question and enable the wizard again, still on page 1.
    checks.check(waitFor([&] { return !IsWindowVisible(exitForm) && enabled(w.form); }), "Resume closes the question");
    w.onPage(1);
    checks.check(setup.Running(), "Resume keeps the program running");
    w.exitSetup();
    // Nothing was installed, so the product key has no Name value.
    checks.check(!readString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarnwick Tests\\Tool", "Name").has_value(),
                 "nothing of the product was recorded");
}

void browseForTheDestination(TChecks& checks) {
    const std::string programFiles =
        readString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir").value_or("");
    const std::string existingName = "TW Gui Existing " + kPid;
    const std::string existing = programFiles + "\\" + existingName;
    const std::string fresh = "C:\\TW Gui New " + kPid;
    CreateDirectoryA(existing.c_str(), nullptr);
    TSetupFolder folder("browse");
    // The destination [PROGRAMFILES]\TW Gui Missing names a folder that does not exist, and is
    // expected expanded with the ProgramFilesDir value read above.
    folder.Package(samplePackage("Tool", 1, "[PROGRAMFILES]\\TW Gui Missing " + kPid));
    TProcess setup;
    setup.Start(folder.Program(), "", folder.Path());
    TWizard w{checks, setup};
    if (w.open("Tool Setup")) {
        w.toDestination();
        HWND pathLabel = w["PathLabel"];
        const std::string proposed = programFiles + "\\TW Gui Missing " + kPid;
        checks.equal(text(pathLabel), proposed, "[PROGRAMFILES] is expanded in the destination");

        // Each call clicks Browse and returns the chooser, or null after a failed check.
        auto browse = [&]() -> HWND {
            click(checks, w["BrowseButton"], "Browse");
            HWND dirForm = waitWindow(setup.Pid(), "TDirForm", "Choose Directory");
            checks.check(dirForm != nullptr, "Browse opens the directory chooser");
            return dirForm;
        };
        // Checks the text of a Tarnwick Installer box, presses the given button and waits until
        // the box is gone or hidden.
        auto answer = [&](const std::string& expectedText, int button, const char* shotName) {
            HWND box = waitWindow(setup.Pid(), "#32770", "Tarnwick Installer");
            if (!checks.check(box != nullptr, "a \"Tarnwick Installer\" box shows")) return;
            checks.equal(dialogText(box), expectedText, "the box's text");
            if (shotName != nullptr) shot(shotName);
            click(checks, GetDlgItem(box, button), "box button");
            waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
        };
        // Types a path into the chooser's edit box and presses its OK button, Button1.
        auto typeAndOk = [&](HWND dirForm, const std::string& path) {
            setText(control(dirForm, "PathEdit"), path);
            click(checks, control(dirForm, "Button1"), "OK");
        };

        // A destination that does not exist: the list opens at Program Files, the edit keeps it.
        HWND dirForm = browse();
        if (dirForm == nullptr) return;
        HWND list = control(dirForm, "DirectoryListBox1");
        // The missing proposed destination stays in the edit box, while the list shows Program
        // Files; the existing test folder placed there proves it.
        checks.equal(text(control(dirForm, "PathEdit")), proposed, "the edit box shows the proposed destination");
        const std::vector<std::string> items = listItems(list);
        size_t index = 0;
        while (index < items.size() && items[index] != existingName) ++index;
        checks.check(index < items.size(), "the folder list shows Program Files' folders");
        const RECT chooser = windowRect(dirForm);
        // Compares the edge sums with the screen size, so the chooser's centre must lie within a
        // pixel of the screen's centre.
        checks.check(std::abs(chooser.left + chooser.right - GetSystemMetrics(SM_CXSCREEN)) <= 2 &&
                         std::abs(chooser.top + chooser.bottom - GetSystemMetrics(SM_CYSCREEN)) <= 2,
                     "the directory chooser is centred on the screen");
        checkLayout(checks, dirForm, 248, 266,
                    {{"PathEdit", 16, 56, 217, 21},
                     {"DirectoryListBox1", 16, 104, 137, 97},
                     {"Button1", 160, 104, 75, 25},
                     {"Button2", 160, 136, 75, 25}});
        shot("09-choose-directory", dirForm);
        // Double-click the existing folder: the edit follows the list.
        SendMessageA(list, LB_SETTOPINDEX, index, 0);
        const int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
        const int itemHeight = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
        // The last argument makes this a double-click, aimed at the item's middle counted from the
        // top visible item.
        clickAt(list, 30, (static_cast<int>(index) - top) * itemHeight + itemHeight / 2, true);
        checks.check(waitText(control(dirForm, "PathEdit"), existing),
                     "double-clicking a folder puts it in the edit box");
        click(checks, control(dirForm, "Button1"), "OK");
        // An existing folder is accepted with no box of that caption.
        checks.check(staysAbsent(setup.Pid(), "#32770", "Tarnwick Installer"),
                     "an existing folder is taken without a question");
        checks.equal(text(pathLabel), existing, "the chosen folder is the destination");

        // A new folder: asked, No keeps the destination, Yes takes it without creating it.
        const std::string question =
            "The directory:\n\n'" + fresh + "'\n\n does not exist. Do you want the directory to be created?";
        // The same unknown folder is tried twice: No keeps the existing destination, Yes takes the
        // new one, and neither creates the folder.
        typeAndOk(browse(), fresh);
        answer(question, IDNO, "10-create-question");
        checks.equal(text(pathLabel), existing, "No keeps the destination");
        typeAndOk(browse(), fresh);
        answer(question, IDYES, nullptr);
        checks.equal(text(pathLabel), fresh, "Yes takes the new folder");
        checks.check(!exists(fresh), "the new folder is not created by Browse");

        // No drive: the invalid-path message.
        typeAndOk(browse(), "Apps\\Tool");
        answer("The specified directory:\n\n'Apps\\Tool'\n\n is invalid, incomplete or write protected. Please type a "
               "full path with drive letter; for example 'C:APPS'.",
               IDOK, "11-invalid-path");
        checks.equal(text(pathLabel), fresh, "an invalid path keeps the destination");

        // A share counts as the drive part.
        typeAndOk(browse(), "\\\\server\\share\\Tool");
        answer(
            "The directory:\n\n'\\\\server\\share\\Tool'\n\n does not exist. Do you want the directory to be created?",
            IDNO, nullptr);

        // Cancel, and OK without a change: no message, destination kept.
        dirForm = browse();
        // The edit box shows the current destination even though that folder does not exist yet.
        checks.equal(text(control(dirForm, "PathEdit")), fresh, "the edit box shows the not yet existing destination");
        click(checks, control(dirForm, "Button2"), "Cancel");
        checks.check(staysAbsent(setup.Pid(), "#32770", "Tarnwick Installer"), "Cancel asks nothing");
        // OK on an unchanged path asks nothing, even though that path does not exist.
        click(checks, control(browse(), "Button1"), "OK");
        checks.check(staysAbsent(setup.Pid(), "#32770", "Tarnwick Installer"), "OK without a change asks nothing");

        // Another drive picked in the drive selector: the folder list and the edit box follow it.
        dirForm = browse();
        HWND drives = control(dirForm, "DriveComboBox1");
        // CB_FINDSTRING with -1 searches the whole list for an item starting with z:, ignoring
        // letter case.
        const LRESULT zIndex =
            SendMessageA(drives, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("z:"));
        if (checks.check(zIndex != CB_ERR, "the drive selector lists Wine's z: drive")) {
            SendMessageA(drives, CB_SETCURSEL, static_cast<WPARAM>(zIndex), 0);
            // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification is posted to the parent by
            // hand to make the chooser react.
            PostMessageA(GetParent(drives), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(drives), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(drives));
            checks.check(waitFor([&] {
                             const std::string path = text(control(dirForm, "PathEdit"));
                             // Accepts the drive letter in either case.
                             return path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':';
                         }),
                         "choosing drive z: moves the folder list and the edit box there");
        }
        click(checks, control(dirForm, "Button2"), "Cancel");
        waitFor([&] { return !IsWindowVisible(dirForm); });
        // Cancelling after the drive change leaves the destination as it was.
        checks.equal(text(pathLabel), fresh, "the destination stays");

        w.next(4);
        w.next(5);
        const std::vector<std::string> lines = w.memoLines();
        // The destination is the second summary line, after "Destination Folder:", indented by
        // five spaces.
        checks.check(lines.size() > 1 && lines[1] == "     " + fresh, "the summary shows the chosen destination");
        w.exitSetup();
    }
    RemoveDirectoryA(existing.c_str());
    // The new folder is removed too, in case anything created it; RemoveDirectoryA removes only an
    // empty folder.
    RemoveDirectoryA(fresh.c_str());
}

// The last page's options and the close box there.
void lastPageOptions(TChecks& checks) {
    struct TCase {
        const char* name;
        bool readme;
        std::int32_t mainItem;
    };
    // Both rows leave readme false, so the Read Me option is expected hidden; the rows differ only
    // in whether the package has a main item.
    const TCase cases[] = {{"no readme, main program", false, 1}, {"no readme, no main program", false, 0}};
    for (const TCase& c : cases) {
        checks.note(c.name);
        TSetupFolder folder("options");
        folder.Package(samplePackage("Tool", c.mainItem));
        if (c.readme) folder.File("readme.txt", "x");
        TProcess setup;
        setup.Start(folder.Program(), "", folder.Path());
        TWizard w{checks, setup};
        if (!w.open("Tool Setup")) continue;
        w.toSummary();
        w.next(7);
        // A main item number of 1 or more means there is a main program, which brings the desktop
        // and launch options.
        const bool main = c.mainItem >= 1;
        // Read Me counts as shown if either its box or its label is visible; the other options
        // need both.
        checks.equal(visible(w["ReadmeCBox"]) || visible(w["Label11"]), c.readme, "Read Me option shown");
        checks.equal(visible(w["DesktopCBox"]) && visible(w["Label12"]), main, "desktop option shown");
        checks.equal(visible(w["RunCBox"]) && visible(w["TextLabel6"]), main, "launch option shown");
        HWND focus = focused(setup.Pid());
        // With no readme, the desktop box is the first option; with no options shown, none of the
        // boxes may hold focus.
        checks.check(main ? focus == w["DesktopCBox"]
                          : (focus != w["ReadmeCBox"] && focus != w["DesktopCBox"] && focus != w["RunCBox"]),
                     "focus is on the first shown option, or on none");
        const std::string desktopLink = commonFolder("Common Desktop") + "\\Tool.lnk";
        DeleteFileA(desktopLink.c_str());
        if (main) {
            shot("12-setup-complete-no-readme", w.form);
            clickAt(w["Label12"], 120, 5);
            waitFor([&] { return checked(w["DesktopCBox"]); }, 3000);
            // The close box on the last page: no question, no Finish actions.
            PostMessageA(w.form, WM_SYSCOMMAND, SC_CLOSE, 0);
            checks.check(staysAbsent(setup.Pid(), "TExitForm", "Exit Setup"),
                         "the close box asks nothing on the last page");
            checks.equal(setup.WaitExit(), 0L, "the close box ends the program");
            // The desktop box was ticked, yet closing must not run the Finish actions, so no
            // shortcut may appear.
            checks.check(!exists(desktopLink), "closing is not Finish: no desktop shortcut");
        } else {
            shot("13-setup-complete-no-options", w.form);
            w.finish();
            checks.equal(setup.WaitExit(), 0L, "Finish without options only closes");
        }
    }
}

} // namespace gui
