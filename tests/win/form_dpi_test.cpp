// The form layer told of a new DPI, as Windows tells a per-monitor aware window that moved to
// another screen (Wine has one DPI and never does): places, sizes and fonts from the 96-DPI
// table again, the window at the size Windows suggests, and the exact size asked for first.
#include "ui/application.h"
#include "ui/dpi.h"
#include "ui/form.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarnwick::ui {
namespace {

using K = TControlKind;

const TFontDef kBig{"Arial", 20, true};

const TFormDef kDef{.className = "TDpiTestForm", .caption = "DPI", .clientWidth = 300, .clientHeight = 200};

const TControlDef kRows[] = {
    {.name = "Panel", .kind = K::Panel, .left = 0, .top = 150, .width = 300, .height = 50},
    {.name = "Button", .kind = K::Button, .parent = "Panel", .left = 215, .top = 13, .width = 75, .caption = "Next >"},
    {.name = "Edit", .kind = K::Edit, .left = 10, .top = 40, .width = 280},
    {.name = "Title", .kind = K::Label, .left = 10, .top = 10, .caption = "A title", .font = &kBig},
    {.name = "Text",
     .kind = K::Label,
     .left = 10,
     .top = 70,
     .width = 281,
     .height = 33,
     .caption = "Wrapped text",
     .flags = cfWordWrap},
};

class TDpiTestForm : public TForm {
public:
    explicit TDpiTestForm(TComponent* owner) : TForm(owner) {
        Build<TDpiTestForm>(kDef, kRows, std::span<const THandler<TDpiTestForm>>{});
    }
    ~TDpiTestForm() override { FireDestroy(); }
};

RECT placeInParent(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string show(const RECT& r) {
    char text[64];
    std::snprintf(text, sizeof(text), "%ld,%ld-%ld,%ld", static_cast<long>(r.left), static_cast<long>(r.top),
                  static_cast<long>(r.right), static_cast<long>(r.bottom));
    return text;
}

// The font height the control names ("TarnwickFont": "height weight italic charset face").
long fontHeight(HWND control) {
    char name[256] = "";
    const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropA(control, "TarnwickFont")));
    if (atom == 0 || GlobalGetAtomNameA(atom, name, sizeof(name)) == 0) return 0;
    return std::strtol(name, nullptr, 10);
}

class FormDpi : public ::testing::Test {
protected:
    void SetUp() override {
        application_ = new TApplication();
        form_ = application_->CreateForm<TDpiTestForm>();
    }
    void TearDown() override { delete application_; }

    // Tells the form of a new DPI with Windows' suggested rectangle; returns that rectangle.
    RECT changeDpi(int dpi) {
        SIZE size{};
        SendMessageA(form_->Handle(), kWmGetDpiScaledSize, static_cast<WPARAM>(dpi), reinterpret_cast<LPARAM>(&size));
        RECT suggested{40, 30, 40 + size.cx, 30 + size.cy};
        SendMessageA(form_->Handle(), kWmDpiChanged, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        return suggested;
    }
    HWND control(const char* name) { return form_->Control(name)->Handle(); }

    TApplication* application_ = nullptr;
    TForm* form_ = nullptr;
};

TEST_F(FormDpi, PlacesSizesAndFontsFollowEachNewDpi) {
    ASSERT_EQ(form_->Dpi(), 96) << "the test prefix runs at 96 DPI";
    const RECT title96 = placeInParent(control("Title"));
    for (int dpi : {144, 192, 120, 96}) {
        SCOPED_TRACE(std::to_string(dpi) + " DPI");
        const RECT suggested = changeDpi(dpi);
        EXPECT_EQ(form_->Dpi(), dpi);
        RECT window{};
        GetWindowRect(form_->Handle(), &window);
        EXPECT_EQ(show(window), show(suggested)) << "the window takes the suggested rectangle";
        // The size asked for first holds the table's client area at the new DPI exactly. (Wine
        // keeps drawing the frame at its one DPI, so the client area itself is not compared.)
        RECT outer{0, 0, scaleToDpi(300, dpi), scaleToDpi(200, dpi)};
        adjustWindowRectForDpi(outer, static_cast<DWORD>(GetWindowLongA(form_->Handle(), GWL_STYLE)),
                               static_cast<DWORD>(GetWindowLongA(form_->Handle(), GWL_EXSTYLE)), dpi);
        EXPECT_EQ(suggested.right - suggested.left, outer.right - outer.left);
        EXPECT_EQ(suggested.bottom - suggested.top, outer.bottom - outer.top);
        const struct {
            const char* name;
            RECT design;
        } rows[] = {{"Panel", {0, 150, 300, 200}},
                    {"Button", {215, 13, 290, 38}}, // a button's default height: 25
                    {"Edit", {10, 40, 290, 61}},    // an edit's: 21
                    {"Text", {10, 70, 291, 103}}};
        for (const auto& row : rows)
            EXPECT_EQ(show(placeInParent(control(row.name))), show(scaleRect(row.design, dpi))) << row.name;
        // A label sized by its text keeps its corner and grows with its font.
        const RECT title = placeInParent(control("Title"));
        EXPECT_EQ(title.left, scaleToDpi(10, dpi));
        EXPECT_EQ(title.top, scaleToDpi(10, dpi));
        EXPECT_NEAR(title.bottom - title.top, scaleToDpi(title96.bottom - title96.top, dpi), 2);
        EXPECT_EQ(fontHeight(control("Title")), -scaleToDpi(20, dpi));
        EXPECT_EQ(fontHeight(control("Button")), -scaleToDpi(11, dpi)) << "the form's font, inherited";
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(control("Edit"), WM_GETFONT, 0, 0));
        LOGFONTA lf{};
        ASSERT_NE(GetObjectA(font, sizeof(lf), &lf), 0) << "the edit's font is alive";
        EXPECT_EQ(lf.lfHeight, -scaleToDpi(11, dpi));
    }
    EXPECT_EQ(show(placeInParent(control("Title"))), show(title96)) << "back at 96 DPI, the title is as it was";
}

} // namespace
} // namespace tarnwick::ui
