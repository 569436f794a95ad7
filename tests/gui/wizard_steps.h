// What the scenarios do with a running setup.exe again and again: walk the wizard's pages, choose
// a destination, tick the desktop option, uninstall as the uninstall entry does; and the checks of
// what an installation leaves: registry values by type and bytes, keys, shortcuts.
#pragma once

#include "gui_fixtures.h"

#include <string>
#include <vector>

namespace gui {

// Walks the wizard window of one running setup.exe.
struct TWizard {
    TChecks& checks;
    TProcess& process;
    HWND form = nullptr;
    HWND operator[](const std::string& name) const { return control(form, name); }

    bool open(const std::string& caption);
    bool onPage(int page);
    bool next(int expectedPage) { return click(checks, (*this)["NextButton"], "Next") && onPage(expectedPage); }
    bool back(int expectedPage) { return click(checks, (*this)["BackButton"], "Back") && onPage(expectedPage); }
    std::vector<std::string> memoLines();
    // To the destination page with a user name typed (and a company, when one is given).
    void toDestination(const std::string& name = "Ann", const std::string& company = "");
    // On through the program folder page to the summary, Start Copying.
    void toSummary(const std::string& name = "Ann") {
        toDestination(name);
        next(4);
        next(5);
    }
    // Next on the summary: the installation runs.
    bool startCopying() { return click(checks, (*this)["NextButton"], "Next on the summary"); }
    bool finish() { return click(checks, (*this)["NextButton"], "Finish"); }
    // Browse on the destination page, the folder typed, OK, and Yes to the question whether to
    // create it.
    void browseTo(const std::string& destination);
    // The desktop option ticked by its label, as a user clicks it.
    void tickDesktop();
    // Cancel, then "E&xit Setup": the program ends.
    void exitSetup();
};

// uninst.exe in destination started as the uninstall entry starts it, and Yes to its question;
// its exit code.
long uninstallAnsweredYes(TChecks& checks, const std::string& destination);

bool keyExists(HKEY root, const std::string& key);
std::string windowsFolder();

struct TExpectedValue {
    HKEY root;
    std::string key, name;
    DWORD type;
    std::string bytes;
};
// Each value is there, with its type and bytes.
void checkValues(TChecks& checks, const std::vector<TExpectedValue>& values);

struct TExpectedLink {
    std::string link, target, folder, description;
};
// Each shortcut is there. Their insides are read by lnkinfo after the driver: each is copied into
// the screenshots' folder as <copyPrefix><n>.lnk, with what it must hold in links.txt.
void checkLinks(TChecks& checks, const std::vector<TExpectedLink>& links, const std::string& copyPrefix);

} // namespace gui
