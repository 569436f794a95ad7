/*
 * Sets up a maximized, sizeable form whose client area is a stretched gradient picture, with two
 * "Title" labels in one font: a black one drawn four pixels right of and below a white one. When
 * the form is activated it shows MainForm modally and closes itself once that returns.
 */
#include "app/background.h"

#include "app/main_form.h"
#include "app/picture.h"

namespace tarnwick {

TTWForm* TWForm = nullptr;

namespace {

using namespace ui;
using K = TControlKind;

// Shared by both labels, so the two captions line up apart from their offset.
const TFontDef kTitleFont{"Times New Roman", 35, true, true, RUSSIAN_CHARSET};

const TFormDef kTWFormDef{
    .className = "TTWForm",
    .caption = "Setup",
    .clientWidth = 640,
    .clientHeight = 480,
    .border = TBorderStyle::Sizeable,
    .position = TPosition::Designed,
    .maximized = true,
    .onActivate = "FormActivate",
};

// One control a row, as the form designer lists them.
// clang-format off
const TControlDef kTWControls[] = {
    {.name = "Image1", .kind = K::Image, .flags = cfStretch | cfAlignClient},
    {.name = "Title2", .kind = K::Label, .left = 12, .top = 12, .caption = "Title", .flags = cfTransparent,
     .fontColor = clBlack, .font = &kTitleFont},
    {.name = "Title1", .kind = K::Label, .left = 8, .top = 8, .caption = "Title", .flags = cfTransparent,
     .fontColor = clWhite, .font = &kTitleFont},
};
// clang-format on

} // namespace

TTWForm::TTWForm(TComponent* owner) : TForm(owner) {
    static const THandler<TTWForm> handlers[] = {{"FormActivate", &TTWForm::FormActivate}};
    // Build connects the definition's onActivate name "FormActivate" to the method through
    // handlers; the Control lookups below must use the names listed in kTWControls.
    Build<TTWForm>(kTWFormDef, kTWControls, handlers);
    Image1 = Control("Image1");
    Title2 = Control("Title2");
    Title1 = Control("Title1");
    Image1->SetPicture(makeGradientPicture());
}

TTWForm::~TTWForm() { FireDestroy(); }

void TTWForm::FormActivate(TObject*) {
    // Blocks until MainForm is closed, so this form stays behind it for the whole setup.
    MainForm->ShowModal();
    Close();
}

} // namespace tarnwick
