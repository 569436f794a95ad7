/*
 * Builds the Exit Setup question dialog from its form and control tables, with no event handlers.
 * Its two buttons end it through modal results alone: Resume gives mrCancel and Exit Setup gives
 * mrOk. FormClose in the wizard reads that result to decide whether the window closes, and places
 * the dialog itself, which is why its position is left as designed.
 */
#include "app/exit_form.h"

namespace tarnwick {

// Set outside this file; FormClose shows the dialog through it whenever the wizard's Cancel button
// is still visible.
TExitForm* ExitForm = nullptr;

namespace {

using namespace ui;
using K = TControlKind;

const TFormDef kExitFormDef{
    .className = "TExitForm",
    .caption = "Exit Setup",
    .clientWidth = 345,
    .clientHeight = 182,
    .border = TBorderStyle::Dialog,
    .position = TPosition::Designed,
};

// One control a row, as the form designer lists them.
// clang-format off
const TControlDef kExitControls[] = {
    {.name = "Label1", .kind = K::Label, .left = 16, .top = 16, .width = 297, .height = 33,
     .caption = "Setup is not complete.  If you quit the Setup program now, the program will not be installed.",
     .flags = cfWordWrap},
    {.name = "Label2", .kind = K::Label, .left = 16, .top = 56, .width = 297, .height = 33,
     .caption = "You may run the Setup program at a later time to complete the installation.", .flags = cfWordWrap},
    {.name = "Label3", .kind = K::Label, .left = 16, .top = 96, .width = 297, .height = 33,
     .caption = "To continue installing the program, click Resume.  To quit the Setup program, click Exit Setup.",
     .flags = cfWordWrap},
    {.name = "Button1", .kind = K::Button, .left = 176, .top = 144, .width = 75, .caption = "&Resume",
     .modalResult = mrCancel},
    {.name = "Button2", .kind = K::Button, .left = 256, .top = 144, .width = 75,
     .caption = "E&xit Setup", .modalResult = mrOk},
};
// clang-format on

} // namespace

TExitForm::TExitForm(TComponent* owner) : TForm(owner) {
    // An empty handler list, since no row in kExitControls names an event.
    Build<TExitForm>(kExitFormDef, kExitControls, std::span<const THandler<TExitForm>>{});
}

TExitForm::~TExitForm() { FireDestroy(); }

} // namespace tarnwick
