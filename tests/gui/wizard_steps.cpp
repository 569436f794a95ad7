/*
 * Carries out the wizard steps the scenarios share. TWizard finds setup's main form by window
 * class and caption, reaches each control by name from that form through operator[], clicks it and
 * waits for the page label to show the expected caption. The free functions run uninst.exe and
 * answer its question, read registry values raw, and copy shortcuts into the screenshot folder
 * with a list of what they must hold. Outcomes are recorded in the shared TChecks, and open must
 * find the form first, since every control lookup starts from form.
 */
#include "wizard_steps.h"

#include "support/test_files.h"

#include <optional>

namespace gui {

bool TWizard::open(const std::string& caption) {
    form = waitWindow(process.Pid(), "TMainForm", caption);
    return checks.check(form != nullptr, caption.empty() ? "the wizard shows" : "the wizard \"" + caption + "\" shows");
}

bool TWizard::onPage(int page) {
    // The wait gives the page time to change after a click; only the comparison below records pass
    // or fail.
    waitText((*this)["Label1"], kCaptions[page]);
    return checks.equal(text((*this)["Label1"]), std::string(kCaptions[page]),
                        std::string("page \"") + kCaptions[page] + "\"");
}

std::vector<std::string> TWizard::memoLines() {
    std::vector<std::string> lines;
    const std::string all = text((*this)["Memo1"]);
    size_t start = 0;
    // Splits on CRLF, and the piece after the last separator is always pushed: "a\r\nb" gives
    // {"a", "b"}, text ending in CRLF gives a final empty line, and an empty memo gives one empty
    // line.
    for (size_t at; (at = all.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(all.substr(start, at - start));
    lines.push_back(all.substr(start));
    return lines;
}

void TWizard::toDestination(const std::string& name, const std::string& company) {
    next(1);
    next(2);
    setText((*this)["NameEdit"], name);
    if (!company.empty()) setText((*this)["CompanyEdit"], company);
    next(3);
}

void TWizard::browseTo(const std::string& destination) {
    click(checks, (*this)["BrowseButton"], "Browse");
    if (HWND dirForm = waitWindow(process.Pid(), "TDirForm", "Choose Directory")) {
        setText(control(dirForm, "PathEdit"), destination);
        click(checks, control(dirForm, "Button1"), "OK");
        if (HWND box = waitWindow(process.Pid(), "#32770", "Tarnwick Installer")) {
            click(checks, GetDlgItem(box, IDYES), "Yes, create it");
            // Waiting until the question box is gone keeps the next step from acting while the box
            // still covers the wizard.
            waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
        }
    }
}

void TWizard::tickDesktop() {
    clickAt((*this)["Label12"], 120, 5);
    checks.check(waitFor([&] { return checked((*this)["DesktopCBox"]); }, 3000), "the desktop option is ticked");
}

void TWizard::exitSetup() {
    // Posted, not sent, so the driver does not block while setup shows its exit question.
    PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
    HWND exitForm = waitWindow(process.Pid(), "TExitForm", "Exit Setup");
    if (checks.check(exitForm != nullptr, "the exit question shows"))
        click(checks, control(exitForm, "Button2"), "Exit Setup");
    checks.equal(process.WaitExit(), 2L, "the program ends with 2 (cancelled) after Exit Setup");
}

long uninstallAnsweredYes(TChecks& checks, const std::string& destination) {
    TProcess uninstall;
    checks.check(uninstall.Start(destination + "\\uninst.exe", "-uninstall", destination), "uninst.exe starts");
    if (HWND box = waitWindow(uninstall.Pid(), "#32770", "Confirm Application Unistallation")) {
        click(checks, GetDlgItem(box, IDYES), "Yes, remove it");
    } else {
        checks.check(false, "uninst.exe asks before removing");
    }
    // Reached whether or not the question showed, so the exit code is waited for in both cases.
    return uninstall.WaitExit(30000);
}

bool keyExists(HKEY root, const std::string& key) {
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

std::string windowsFolder() {
    char buffer[MAX_PATH];
    GetWindowsDirectoryA(buffer, MAX_PATH);
    return buffer;
}

namespace {

struct TRawValue {
    DWORD type = REG_NONE;
    std::string bytes;
};

std::optional<TRawValue> rawValue(HKEY root, const std::string& key, const std::string& name) {
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
    char buffer[1024];
    // size goes in as the buffer's 1024 bytes and comes back as the number of bytes stored; a
    // larger value makes the query fail, so it reads as missing. The bytes are kept exactly as
    // stored, so expected data must include any terminating zero the value holds.
    DWORD size = sizeof buffer;
    TRawValue v;
    const LONG r = RegQueryValueExA(h, name.c_str(), nullptr, &v.type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS) return std::nullopt;
    v.bytes.assign(buffer, size);
    return v;
}

} // namespace

void checkValues(TChecks& checks, const std::vector<TExpectedValue>& values) {
    for (const auto& v : values) {
        const auto got = rawValue(v.root, v.key, v.name);
        // A missing value fails once and skips its type and data checks.
        if (!checks.check(got.has_value(), "value " + v.key + "\\" + v.name + " exists")) continue;
        checks.equal(got->type, v.type, "type of " + v.name);
        checks.check(got->bytes == v.bytes, "data of " + v.key + "\\" + v.name);
    }
}

void checkLinks(TChecks& checks, const std::vector<TExpectedLink>& links, const std::string& copyPrefix) {
    std::string expectations;
    int n = 0;
    for (const auto& l : links) {
        if (!checks.check(exists(l.link), "shortcut " + l.link)) continue;
        // n counts only shortcuts that exist, so numbering has no gaps: with the first link
        // missing, the second is copied as <copyPrefix>1.lnk.
        const std::string copy = copyPrefix + std::to_string(++n) + ".lnk";
        if (!shotFolder().empty()) CopyFileA(l.link.c_str(), (shotFolder() + "\\" + copy).c_str(), FALSE);
        expectations += copy + "|" + l.target + "|" + l.folder + "|" + l.description + "\n";
    }
    // Written even when no link was found, replacing any earlier links.txt in that folder.
    if (!shotFolder().empty()) tarnwick::test_support::writeFile(shotFolder() + "\\links.txt", expectations);
}

} // namespace gui
