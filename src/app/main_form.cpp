// The wizard window's description: frame, the eight pages and their controls, and the handler
// table; plus what the window does when it is destroyed.
#include "app/main_form.h"

#include "app/picture.h"
#include "app/resource_ids.h"
#include "cipher/myblowfish.h"
#include "engine/registry_access.h"
#include "engine/setup_texts.h"
#include "engine/shortcut.h"
#include "package/package_reader.h"
#include "package/placeholders.h"
#include "win32/wide_text.h"

namespace tarnwick {

using win32::narrow;
using win32::wide;

// Set outside this file; other units reach the wizard window and its run state through it.
TMainForm* MainForm = nullptr;

namespace {

using namespace ui;
using K = TControlKind;

// The font of Label1, the page title in the top panel.
const TFontDef kHeaderFont{"Arial", 11, true, false, RUSSIAN_CHARSET};
// The font of NameLabel1, the product title on the welcome page.
const TFontDef kBoldFont{"MS Sans Serif", 11, true, false, DEFAULT_CHARSET};
// The wizard's background colour; Memo1 keeps it so that its white text stays readable.
constexpr TColor kWindowColor = rgb(52, 100, 169);

// The onClose and onDestroy names must match entries of the handler table in the constructor,
// FormClose and FormDestroy.
const TFormDef kMainFormDef{
    .className = "TMainForm",
    .caption = "Setup",
    .clientWidth = 690,
    .clientHeight = 496,
    .color = kWindowColor,
    .border = TBorderStyle::Dialog,
    .position = TPosition::MainFormCenter,
    .onClose = "FormClose",
    .onDestroy = "FormDestroy",
};

// One control a row, as the form designer lists them.
// clang-format off
const TControlDef kMainControls[] = {
    {.name = "Panel1", .kind = K::Panel, .left = 0, .top = 0, .width = 690, .height = 57, .color = rgb(0, 52, 102)},
    {.name = "Image1", .kind = K::Image, .parent = "Panel1", .left = 0, .top = -2, .width = 690, .height = 59,
     .flags = cfHidden, .pictureResource = IDR_HEADER_PICTURE},
    {.name = "Label1", .kind = K::Label, .parent = "Panel1", .left = 8, .top = 8, .fontColor = clWhite,
     .font = &kHeaderFont},
    {.name = "Image2", .kind = K::Image, .left = 0, .top = 59, .width = 171, .height = 391,
     .pictureResource = IDR_BANNER_PICTURE},
    {.name = "Notebook1", .kind = K::Notebook, .left = 172, .top = 59, .width = 518, .height = 394,
     .fontColor = clWhite, .onChange = "Notebook1PageChanged"},

    {.name = "PageIntroduction", .kind = K::Page, .parent = "Notebook1", .caption = "Introduction"},
    {.name = "Image4", .kind = K::Image, .parent = "PageIntroduction", .left = 7, .top = 7, .width = 506, .height = 380,
     .pictureResource = IDR_FRAME_PICTURE},
    {.name = "IntroImage", .kind = K::Image, .parent = "PageIntroduction", .left = 22, .top = 22, .width = 476,
     .height = 350},

    {.name = "PageWelcome", .kind = K::Page, .parent = "Notebook1", .caption = "Welcome"},
    {.name = "NameLabel1", .kind = K::Label, .parent = "PageWelcome", .left = 40, .top = 125, .caption = "%s Setup",
     .font = &kBoldFont},
    {.name = "TextLabel1", .kind = K::Label, .parent = "PageWelcome", .left = 40, .top = 168, .width = 441,
     .height = 177, .flags = cfWordWrap},

    {.name = "PageUserInformation", .kind = K::Page, .parent = "Notebook1", .caption = "User Information"},
    {.name = "TextLabel3", .kind = K::Label, .parent = "PageUserInformation", .left = 40, .top = 40, .width = 433,
     .height = 57, .caption = "Type your Name below. You must also type the name of the company you work for.",
     .flags = cfWordWrap},
    {.name = "Label4", .kind = K::Label, .parent = "PageUserInformation", .left = 40, .top = 174, .caption = "Name:"},
    {.name = "NameEdit", .kind = K::Edit, .parent = "PageUserInformation", .left = 96, .top = 170, .width = 377,
     .fontColor = clBlack, .onChange = "NameEditChange"},
    {.name = "Label2", .kind = K::Label, .parent = "PageUserInformation", .left = 40, .top = 206,
     .caption = "Company:"},
    {.name = "CompanyEdit", .kind = K::Edit, .parent = "PageUserInformation", .left = 96, .top = 202, .width = 377,
     .fontColor = clBlack},

    {.name = "PageDestination", .kind = K::Page, .parent = "Notebook1", .caption = "Choose Destination Location"},
    {.name = "TextLabel4", .kind = K::Label, .parent = "PageDestination", .left = 40, .top = 40, .width = 433,
     .height = 33, .caption = texts::kDestinationIntroduction, .flags = cfWordWrap},
    {.name = "Label5", .kind = K::Label, .parent = "PageDestination", .left = 40, .top = 80, .width = 433,
     .height = 81,
     .caption = "To install to this folder, click Next. To install to a different folder, click Browse and select "
                "another folder.",
     .flags = cfWordWrap},
    {.name = "GroupBox1", .kind = K::GroupBox, .parent = "PageDestination", .left = 40, .top = 173, .width = 433,
     .height = 49, .caption = "Destination Folder"},
    {.name = "PathLabel", .kind = K::Label, .parent = "GroupBox1", .left = 8, .top = 22, .width = 329, .height = 13},
    {.name = "BrowseButton", .kind = K::Button, .parent = "GroupBox1", .left = 350, .top = 16, .width = 75,
     .caption = "Browse", .fontColor = clBlack, .onClick = "BrowseButtonClick"},

    {.name = "PageProgramFolder", .kind = K::Page, .parent = "Notebook1", .caption = "Select Program Folder"},
    {.name = "Label6", .kind = K::Label, .parent = "PageProgramFolder", .left = 40, .top = 40, .width = 433,
     .height = 41,
     .caption = "Setup will add program icons to the Program Folder listed below.  You may type a new folder name, "
                "or select one from the existing Folders list.  Click Next to continue.",
     .flags = cfWordWrap},
    {.name = "Label7", .kind = K::Label, .parent = "PageProgramFolder", .left = 40, .top = 80,
     .caption = "&Program Folder:"},
    {.name = "FolderEdit", .kind = K::Edit, .parent = "PageProgramFolder", .left = 40, .top = 96, .width = 433,
     .fontColor = clBlack},
    {.name = "Label8", .kind = K::Label, .parent = "PageProgramFolder", .left = 40, .top = 128,
     .caption = "E&xisting Folders:"},
    {.name = "ListBox", .kind = K::ListBox, .parent = "PageProgramFolder", .left = 40, .top = 144, .width = 433,
     .height = 209, .fontColor = clBlack, .onClick = "ListBoxClick"},

    {.name = "PageStartCopying", .kind = K::Page, .parent = "Notebook1", .caption = "Start Copyng Files"},
    {.name = "Label9", .kind = K::Label, .parent = "PageStartCopying", .left = 40, .top = 40, .width = 433,
     .height = 73,
     .caption = "Setup has enough information to start copying the program files.  If you want to review or change "
                "any settings, click Back.  If you are satisfied with the settings, click Next to begin copying files.",
     .flags = cfWordWrap},
    {.name = "Label10", .kind = K::Label, .parent = "PageStartCopying", .left = 40, .top = 110,
     .caption = "&Current Settings:"},
    // White on the wizard's own colour: white on the system's window colour could not be read.
    {.name = "Memo1", .kind = K::Memo, .parent = "PageStartCopying", .left = 40, .top = 128, .width = 433,
     .height = 225, .flags = cfReadOnly | cfVScroll},

    {.name = "PageCopying", .kind = K::Page, .parent = "Notebook1", .caption = texts::kCopyingFiles},
    {.name = "ProgressLabel", .kind = K::Label, .parent = "PageCopying", .left = 32, .top = 168, .width = 457,
     .height = 13, .flags = cfCenter},
    {.name = "ProgressBar1", .kind = K::ProgressBar, .parent = "PageCopying", .left = 32, .top = 184, .width = 457},

    {.name = "PageFinished", .kind = K::Page, .parent = "Notebook1", .caption = "Setup complete"},
    {.name = "TextLabel5", .kind = K::Label, .parent = "PageFinished", .left = 40, .top = 40, .width = 433,
     .height = 81, .flags = cfWordWrap},
    {.name = "ReadmeCBox", .kind = K::CheckBox, .parent = "PageFinished", .left = 40, .top = 157, .width = 13},
    {.name = "Label11", .kind = K::Label, .parent = "PageFinished", .left = 40, .top = 160, .width = 433,
     .height = 13, .caption = "      Yes, I want to view the Read Me file.", .onClick = "Label11Click"},
    {.name = "DesktopCBox", .kind = K::CheckBox, .parent = "PageFinished", .left = 40, .top = 189, .width = 13},
    {.name = "Label12", .kind = K::Label, .parent = "PageFinished", .left = 40, .top = 192, .width = 433,
     .height = 13, .caption = "      Place program icon on the Desktop", .onClick = "Label12Click"},
    {.name = "RunCBox", .kind = K::CheckBox, .parent = "PageFinished", .left = 40, .top = 221, .width = 13},
    {.name = "TextLabel6", .kind = K::Label, .parent = "PageFinished", .left = 40, .top = 224, .width = 433,
     .height = 13, .onClick = "TextLabel6Click"},

    {.name = "Panel2", .kind = K::Panel, .left = 0, .top = 453, .width = 690, .height = 43,
     .color = rgb(204, 205, 219)},
    {.name = "Image3", .kind = K::Image, .parent = "Panel2", .left = 0, .top = 0, .width = 690, .height = 43,
     .flags = cfStretch, .pictureResource = IDR_BAR_PICTURE},
    {.name = "BackButton", .kind = K::Button, .parent = "Panel2", .left = 392, .top = 10, .width = 75,
     .caption = "<Back", .flags = cfDisabled, .onClick = "BackButtonClick"},
    {.name = "NextButton", .kind = K::Button, .parent = "Panel2", .left = 472, .top = 10, .width = 75,
     .caption = "Next >", .flags = cfDefault, .onClick = "NextButtonClick"},
    {.name = "Button3", .kind = K::Button, .parent = "Panel2", .left = 608, .top = 10, .width = 75,
     .caption = "Cancel", .onClick = "Button3Click"},
};
// clang-format on


} // namespace

// Order matters: Build creates the controls, pictures and control lookups need them, and
// createZipArchiver and startUp run last, once every control pointer is set.
TMainForm::TMainForm(TComponent* owner) : TForm(owner) {
    // Each name must match an event string in kMainFormDef or kMainControls. FormClose has the
    // close signature with a TCloseAction argument, so it sits in the third slot with the plain
    // slot left null.
    static const THandler<TMainForm> handlers[] = {
        {"Notebook1PageChanged", &TMainForm::Notebook1PageChanged},
        {"NextButtonClick", &TMainForm::NextButtonClick},
        {"BackButtonClick", &TMainForm::BackButtonClick},
        {"NameEditChange", &TMainForm::NameEditChange},
        {"Label11Click", &TMainForm::Label11Click},
        {"Label12Click", &TMainForm::Label12Click},
        {"TextLabel6Click", &TMainForm::TextLabel6Click},
        {"Button3Click", &TMainForm::Button3Click},
        {"BrowseButtonClick", &TMainForm::BrowseButtonClick},
        {"ListBoxClick", &TMainForm::ListBoxClick},
        {"FormClose", nullptr, &TMainForm::FormClose},
        {"FormDestroy", &TMainForm::FormDestroy},
    };
    Build<TMainForm>(kMainFormDef, kMainControls, handlers);
    // Only rows with a nonzero pictureResource get a picture: Image1, Image2, Image3 and Image4.
    // Image1 is loaded even though its row starts hidden, and IntroImage has no resource here.
    for (const TControlDef& row : kMainControls)
        if (row.pictureResource != 0) Control(row.name)->SetPicture(loadPictureResource(row.pictureResource));
    // These lookups use the row names in kMainControls; renaming a row means renaming it here too.
    Label1 = Control("Label1");
    Notebook1 = Control("Notebook1");
    IntroImage = Control("IntroImage");
    NameLabel1 = Control("NameLabel1");
    TextLabel1 = Control("TextLabel1");
    // Its text gates the Next button on the user information page, both on entry and on every
    // change.
    NameEdit = Control("NameEdit");
    CompanyEdit = Control("CompanyEdit");
    TextLabel4 = Control("TextLabel4");
    PathLabel = Control("PathLabel");
    FolderEdit = Control("FolderEdit");
    ListBox = Control("ListBox");
    Memo1 = Control("Memo1");
    ProgressLabel = Control("ProgressLabel");
    ProgressBar1 = Control("ProgressBar1");
    TextLabel5 = Control("TextLabel5");
    // The three option boxes on the last page are read by NextButtonClick when it acts as Finish.
    // Their labels toggle them, so a click on the text works like a click on the box.
    ReadmeCBox = Control("ReadmeCBox");
    Label11 = Control("Label11");
    DesktopCBox = Control("DesktopCBox");
    Label12 = Control("Label12");
    RunCBox = Control("RunCBox");
    // Its row has no caption; a click on it toggles RunCBox.
    TextLabel6 = Control("TextLabel6");
    // Starts disabled from its row; the first Next enables it, and Back disables it again on
    // reaching the introduction page.
    BackButton = Control("BackButton");
    // Its Tag is 0 while it reads Next and 1 once it reads Finish on the last page, and
    // NextButtonClick branches on that value.
    NextButton = Control("NextButton");
    // The Cancel button. While it is visible, closing the window asks the Exit Setup question;
    // hiding it on the last page lets the window close without asking.
    Button3 = Control("Button3");
    // ZipArchiver1 is created before startUp runs, so it exists for everything start-up does.
    createZipArchiver();
    startUp();
}

TMainForm::~TMainForm() { FireDestroy(); }

// The reader goes first, then its byte source, then the deciphered bytes, so nothing is left
// holding a source or bytes already released.
void TMainForm::closePackageFile() {
    Package.reset();
    PackageSource.reset();
    PackageBytes = {};
    // The handle is reset after closing, so a later call, such as the one in FormDestroy after an
    // earlier close, does not close it again.
    if (TemporaryFolderLock != INVALID_HANDLE_VALUE) {
        CloseHandle(TemporaryFolderLock);
        TemporaryFolderLock = INVALID_HANDLE_VALUE;
    }
}

// The registry access and the package are released before the folder is removed, so nothing of
// this run still holds it open.
void TMainForm::FormDestroy(TObject*) {
    Registry.reset();
    // Closing the lock handle here is what lets RemoveDirectoryW succeed below.
    closePackageFile();
    // The in-use mark went with its handle (deleted on close).
    if (!TemporaryFolder.empty())
        RemoveDirectoryW(wide(TemporaryFolder).c_str()); // only when nothing else is left in it
}

// The system and Windows folders are asked for on every call, and DestinationFolder is read as it
// now stands. A destination changed through Browse is therefore used by the next expansion.
std::string TMainForm::ExpandPlaceholders(const std::string& text) const {
    wchar_t system[512] = L"";
    wchar_t windows[512] = L"";
    GetSystemDirectoryW(system, 512);
    GetWindowsDirectoryW(windows, 512);
    // Qualified with tarnwick:: because, inside the class, the unqualified name would find this
    // member rather than the free function.
    return tarnwick::ExpandPlaceholders(text, TPlaceholderFolders{DestinationFolder, ProgramFilesFolder, narrow(system),
                                                                  narrow(windows), LocalAppDataFolder});
}

HRESULT TMainForm::CreateShortcut(const std::string& target, const std::string& linkFile,
                                  const std::string& description) {
    // Forwards to the free function; the qualification is needed because this member has the same
    // name.
    return tarnwick::CreateShortcut(target, linkFile, description);
}

} // namespace tarnwick
