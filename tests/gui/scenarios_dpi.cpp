// The wizard at 96, 120, 144 and 192 DPI: one setup run per DPI, walking every page, the folder
// chooser and the exit question. On each of them: the window's client area grown with the DPI,
// every control inside its parent, no two controls overlapping that do not overlap at 96 DPI,
// places and fonts grown with the DPI, and every text fitting its control when measured with the
// control's own font (named by the form layer in the "TarnwickFont" property).
#include "wizard_steps.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gui {

namespace {

// Where Wine 8 reads the screen's DPI when a program starts: the user's value, and the machine's
// where the user has none. Windows reads the same user value at sign-in.
struct TDpiValue {
    HKEY root;
    const char* key;
};
const TDpiValue kDpiValues[] = {
    {HKEY_CURRENT_USER, "Control Panel\\Desktop"},
    {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts"},
};

// LogPixels for the programs started from now on; the old values are put back afterwards.
class TScreenDpi {
public:
    explicit TScreenDpi(int dpi) {
        for (const TDpiValue& place : kDpiValues) {
            TOld old{place, false, 0};
            DWORD type = 0, size = sizeof(old.value);
            old.had = SHGetValueA(place.root, place.key, "LogPixels", &type, &old.value, &size) == ERROR_SUCCESS &&
                      type == REG_DWORD;
            olds_.push_back(old);
            const DWORD value = static_cast<DWORD>(dpi);
            SHSetValueA(place.root, place.key, "LogPixels", REG_DWORD, &value, sizeof(value));
        }
    }
    ~TScreenDpi() {
        for (const TOld& old : olds_) {
            if (old.had)
                SHSetValueA(old.place.root, old.place.key, "LogPixels", REG_DWORD, &old.value, sizeof(old.value));
            else
                SHDeleteValueA(old.place.root, old.place.key, "LogPixels");
        }
    }
    TScreenDpi(const TScreenDpi&) = delete;
    TScreenDpi& operator=(const TScreenDpi&) = delete;

private:
    struct TOld {
        TDpiValue place;
        bool had;
        DWORD value;
    };
    std::vector<TOld> olds_;
};

int scaled(int pixels96, int dpi) { return MulDiv(pixels96, dpi, 96); }

std::string show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// A control as the screen shows it.
struct TShown {
    std::string name;
    std::string cls;
    HWND hwnd;
    HWND parent;
    RECT place; // in the parent's client area
};

BOOL CALLBACK controlName(HWND, LPSTR property, HANDLE, ULONG_PTR param) {
    if (HIWORD(reinterpret_cast<ULONG_PTR>(property)) == 0) return TRUE; // an integer atom
    const std::string name = property;
    if (name.rfind("TarnwickName:", 0) != 0) return TRUE;
    *reinterpret_cast<std::string*>(param) = name.substr(13);
    return FALSE;
}

BOOL CALLBACK collectShown(HWND hwnd, LPARAM param) {
    std::string name;
    EnumPropsExA(hwnd, controlName, reinterpret_cast<LPARAM>(&name));
    if (name.empty() || !IsWindowVisible(hwnd)) return TRUE;
    char cls[64] = "";
    GetClassNameA(hwnd, cls, sizeof(cls));
    RECT r{};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    reinterpret_cast<std::vector<TShown>*>(param)->push_back({name, cls, hwnd, GetParent(hwnd), r});
    return TRUE;
}

std::vector<TShown> shownControls(HWND form) {
    std::vector<TShown> shown;
    EnumChildWindows(form, collectShown, reinterpret_cast<LPARAM>(&shown));
    return shown;
}

// The font the form layer says the control draws with.
std::optional<LOGFONTA> controlFont(HWND control) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropA(control, "TarnwickFont")));
    char name[256] = "";
    if (atom == 0 || GlobalGetAtomNameA(atom, name, sizeof(name)) == 0) return std::nullopt;
    long height = 0, weight = 0;
    int italic = 0, charset = 0, consumed = 0;
    if (std::sscanf(name, "%ld %ld %d %d %n", &height, &weight, &italic, &charset, &consumed) < 4 || consumed == 0)
        return std::nullopt;
    LOGFONTA font{};
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfItalic = static_cast<BYTE>(italic);
    font.lfCharSet = static_cast<BYTE>(charset);
    lstrcpynA(font.lfFaceName, name + consumed, LF_FACESIZE);
    return font;
}

// The text's extent in that font: one line, or broken into lines of at most width pixels.
struct TExtent {
    RECT text;
    int lineHeight;
};
TExtent measure(const LOGFONTA& font, const std::string& text, int width, UINT format) {
    HDC dc = GetDC(nullptr);
    HFONT handle = CreateFontIndirectA(&font);
    HGDIOBJ old = SelectObject(dc, handle);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    RECT r{0, 0, width, 0};
    if (!text.empty()) DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_EXPANDTABS | format);
    SelectObject(dc, old);
    DeleteObject(handle);
    ReleaseDC(nullptr, dc);
    return {r, static_cast<int>(metrics.tmHeight)};
}

// What each view measured at 96 DPI: places and font heights of its controls, and which of them
// overlap by design (a check box under its label).
struct TBaseline {
    std::map<std::string, RECT> places;
    std::map<std::string, long> fontHeights;
    std::set<std::string> overlaps;
};

class TDpiRun {
public:
    TDpiRun(TChecks& checks, int dpi, std::map<std::string, TBaseline>& baselines)
        : checks_(checks), dpi_(dpi), baselines_(baselines) {}

    // Every check of one view (a page, or a dialog) of the form.
    void inspect(HWND form, const std::string& view) {
        const std::string at = " (" + view + ", " + std::to_string(dpi_) + " DPI)";
        TBaseline& base = baselines_[view];
        const std::vector<TShown> shown = shownControls(form);
        checks_.check(!shown.empty(), "controls show" + at);
        bool inside = true, places = true, fonts = true, texts = true;
        for (const TShown& c : shown) {
            RECT parent{};
            GetClientRect(c.parent, &parent);
            if (c.place.left < 0 || c.place.top < 0 || c.place.right > parent.right || c.place.bottom > parent.bottom) {
                inside = false;
                checks_.note(c.name + " at " + show(c.place) + " leaves its parent's " + show(parent) + at);
            }
            places &= checkPlace(c, base, at);
            fonts &= checkFont(c, base, at);
            texts &= checkText(c, at);
        }
        checks_.check(inside, "every control lies inside its parent" + at);
        checks_.check(places, "places grow with the DPI" + at);
        checks_.check(fonts, "fonts grow with the DPI" + at);
        checks_.check(texts, "every text fits its control" + at);
        checks_.check(checkOverlaps(shown, base, at), "no controls overlap that do not at 96 DPI" + at);
    }

private:
    bool checkPlace(const TShown& c, TBaseline& base, const std::string& at) {
        if (dpi_ == 96) {
            base.places[c.name] = c.place;
            return true;
        }
        auto it = base.places.find(c.name);
        if (it == base.places.end()) return true; // shown only at this DPI: the other checks cover it
        const RECT& r96 = it->second;
        const RECT expected{scaled(r96.left, dpi_), scaled(r96.top, dpi_), scaled(r96.right, dpi_),
                            scaled(r96.bottom, dpi_)};
        auto within1 = [](long a, long b) { return std::abs(a - b) <= 1; };
        // Labels without a width of their own are as large as their text, and a drop-down list
        // is as high as its font: only their corners scale.
        const bool sized = c.cls != "TLabel" && c.cls != "ComboBox";
        const bool ok =
            within1(c.place.left, expected.left) && within1(c.place.top, expected.top) &&
            (!sized || (within1(c.place.right, expected.right) && within1(c.place.bottom, expected.bottom)));
        if (!ok) checks_.note(c.name + " is at " + show(c.place) + ", expected about " + show(expected) + at);
        return ok;
    }

    bool checkFont(const TShown& c, TBaseline& base, const std::string& at) {
        const std::optional<LOGFONTA> font = controlFont(c.hwnd);
        if (!font) {
            checks_.note(c.name + " names no font" + at);
            return false;
        }
        if (dpi_ == 96) {
            base.fontHeights[c.name] = font->lfHeight;
            return true;
        }
        auto it = base.fontHeights.find(c.name);
        if (it == base.fontHeights.end()) return true;
        const long expected = -scaled(static_cast<int>(-it->second), dpi_);
        if (font->lfHeight == expected) return true;
        checks_.note(c.name + " font height " + std::to_string(font->lfHeight) + ", expected " +
                     std::to_string(expected) + at);
        return false;
    }

    bool checkText(const TShown& c, const std::string& at) {
        const std::optional<LOGFONTA> font = controlFont(c.hwnd);
        if (!font) return false;
        RECT client{};
        GetClientRect(c.hwnd, &client);
        const std::string caption = text(c.hwnd);
        const LONG style = GetWindowLongA(c.hwnd, GWL_STYLE);
        std::string fault;
        if (c.cls == "TLabel") {
            // Labels draw their text with word breaks or on one line; a label that does not break
            // has room for one line only, so the word-broken measure holds for both.
            const TExtent e = measure(*font, caption, client.right, DT_WORDBREAK);
            if (e.text.right > client.right || e.text.bottom > client.bottom)
                fault = "needs " + show(e.text) + " in " + show(client);
        } else if (c.cls == "Button" && (style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) {
            const TExtent e = measure(*font, caption, 0, DT_SINGLELINE);
            if (e.text.right + 4 > client.right || e.text.bottom + 4 > client.bottom)
                fault = "needs " + show(e.text) + " inside the frame of " + show(client);
        } else if (c.cls == "TGroupBox") {
            const TExtent e = measure(*font, caption, 0, DT_SINGLELINE);
            if (e.text.right > client.right) fault = "caption needs " + show(e.text) + " in " + show(client);
        } else if (c.cls == "Edit") {
            const TExtent e = measure(*font, "", 0, 0);
            if (e.lineHeight > client.bottom)
                fault = "a line is " + std::to_string(e.lineHeight) + " high in " + show(client);
        } else if (c.cls == "ListBox" || c.cls == "ComboBox") {
            const TExtent e = measure(*font, "", 0, 0);
            DWORD_PTR item = 0;
            SendMessageTimeoutA(c.hwnd, c.cls == "ListBox" ? LB_GETITEMHEIGHT : CB_GETITEMHEIGHT,
                                c.cls == "ListBox" ? 0 : static_cast<WPARAM>(-1), 0, SMTO_ABORTIFHUNG, 5000, &item);
            if (static_cast<int>(item) < e.lineHeight)
                fault = "rows are " + std::to_string(item) + " high for lines of " + std::to_string(e.lineHeight);
        }
        if (fault.empty()) return true;
        checks_.note(c.name + " \"" + caption + "\": " + fault + at);
        return false;
    }

    bool checkOverlaps(const std::vector<TShown>& shown, TBaseline& base, const std::string& at) {
        bool ok = true;
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const TShown& a = shown[i];
                const TShown& b = shown[j];
                RECT overlap;
                if (a.parent != b.parent || !IntersectRect(&overlap, &a.place, &b.place)) continue;
                const std::string pair = std::min(a.name, b.name) + " and " + std::max(a.name, b.name);
                if (dpi_ == 96) {
                    base.overlaps.insert(pair);
                } else if (base.overlaps.count(pair) == 0) {
                    ok = false;
                    checks_.note(pair + " overlap: " + show(a.place) + ", " + show(b.place) + at);
                }
            }
        return ok;
    }

    TChecks& checks_;
    int dpi_;
    std::map<std::string, TBaseline>& baselines_;
};

// A picture of the whole window above 96 DPI (the gallery has those at 96 DPI), when the screen
// holds all of it.
void shotWhole(TChecks& checks, int dpi, const std::string& name, HWND window) {
    if (dpi == 96) return;
    const RECT r = windowRect(window);
    if (r.left < 0 || r.top < 0 || r.right > GetSystemMetrics(SM_CXSCREEN) ||
        r.bottom > GetSystemMetrics(SM_CYSCREEN)) {
        checks.note("no picture " + name + ": the screen is smaller than the window " + show(r));
        return;
    }
    shot(name, window);
}

void walkAtDpi(TChecks& checks, int dpi, std::map<std::string, TBaseline>& baselines) {
    checks.note("at " + std::to_string(dpi) + " DPI");
    TScreenDpi screen(dpi);
    TSetupFolder folder("dpi" + std::to_string(dpi));
    tarnwick::TPackage package = samplePackage();
    package.header.pictureName = "intro.jpg";
    folder.Package(package);
    folder.File("intro.jpg", readFile(TARNWICK_SOURCE_DIR "/examples/notepad/art/intro.jpg"));
    folder.File("readme.txt", "Read me first.\r\n");
    TProcess setup;
    checks.check(setup.Start(folder.Program(), "", folder.Path()), "setup.exe starts");
    TWizard w{checks, setup};
    if (!w.open("Tool Setup")) return;
    RECT client{};
    GetClientRect(w.form, &client);
    // The window grown with the DPI shows that Wine took the DPI and that setup draws at it.
    checks.equal(std::to_string(client.right) + "x" + std::to_string(client.bottom),
                 std::to_string(scaled(690, dpi)) + "x" + std::to_string(scaled(496, dpi)),
                 "the client area at " + std::to_string(dpi) + " DPI");
    TDpiRun run(checks, dpi, baselines);
    const std::string prefix = "dpi-" + std::to_string(dpi) + "-";
    auto page = [&](int index, const char* shotName) {
        run.inspect(w.form, kCaptions[index]);
        shotWhole(checks, dpi, prefix + shotName, w.form);
    };
    w.onPage(0);
    page(0, "01-introduction");
    w.next(1);
    page(1, "02-welcome");
    w.next(2);
    setText(w["NameEdit"], "Ann");
    page(2, "03-user-information");
    w.next(3);
    page(3, "04-destination");

    click(checks, w["BrowseButton"], "Browse");
    if (HWND chooser = waitWindow(setup.Pid(), "TDirForm", "Choose Directory")) {
        run.inspect(chooser, "Choose Directory");
        shotWhole(checks, dpi, prefix + "09-choose-directory", chooser);
        click(checks, control(chooser, "Button2"), "Cancel");
        waitFor([&] { return !IsWindowVisible(chooser); });
    } else {
        checks.check(false, "Browse opens the folder chooser");
    }

    w.next(4);
    page(4, "05-program-folder");
    w.next(5);
    page(5, "06-start-copying");

    click(checks, w["Button3"], "Cancel");
    if (HWND question = waitWindow(setup.Pid(), "TExitForm", "Exit Setup")) {
        run.inspect(question, "Exit Setup");
        shotWhole(checks, dpi, prefix + "08-exit-question", question);
        click(checks, control(question, "Button1"), "Resume");
        waitFor([&] { return !IsWindowVisible(question) && enabled(w.form); });
    } else {
        checks.check(false, "Cancel shows the exit question");
    }

    w.next(7);
    page(7, "07-setup-complete");
    PostMessageA(w.form, WM_SYSCOMMAND, SC_CLOSE, 0);
    checks.equal(setup.WaitExit(), 0L, "the close box on the last page ends setup");
}

} // namespace

void wizardAtEachDpi(TChecks& checks) {
    std::map<std::string, TBaseline> baselines; // filled at 96 DPI, the first
    for (int dpi : {96, 120, 144, 192}) walkAtDpi(checks, dpi, baselines);
}

} // namespace gui
