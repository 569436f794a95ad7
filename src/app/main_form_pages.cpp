// Walking the wizard: page changes, Next/Finish, Back, Cancel and closing, the last page's
// options, and the folder choice (Browse, the existing program folders).
#include "app/background.h"
#include "app/dirselect.h"
#include "app/exit_form.h"
#include "app/main_form.h"
#include "app/setup_log.h"
#include "app/setup_rules.h"
#include "engine/file_checks.h"
#include "package/setup_folder_names.h"
#include "ui/application.h"
#include "win32/wide_text.h"

#include <shellapi.h>

namespace tarnwick {

using win32::narrow;
using win32::wide;

namespace {

// The title of both message boxes the Browse choice can show.
constexpr const wchar_t* kBrowseCaption = L"Tarnwick Installer";

} // namespace

// Runs on every page change: the header label takes the new page's caption, then page-specific
// work follows. The installation itself starts from NextButtonClick, while the uninstallation
// starts here on reaching the copying page.
void TMainForm::Notebook1PageChanged(TObject*) {
    const int page = Notebook1->PageIndex();
    Label1->SetCaption(Notebook1->Page(page)->Caption());
    switch (page) {
    case wpUserInformation:
        NameEdit->SetFocus();
        // Next stays disabled until a name is typed; NameEditChange keeps it in step afterwards.
        NextButton->SetEnabled(!NameEdit->Text().empty());
        break;
    case wpDestination: NextButton->SetFocus(); break;
    // Rebuilt on each visit, so settings changed after going Back show up in the summary.
    case wpStartCopying: fillSummary(); break;
    case wpCopying:
        if (UninstallMode) RunUninstallation();
        break;
    case wpFinished:
        // The first visible option, in the order readme, desktop, run, takes the focus. If none is
        // visible, nothing does.
        for (ui::TControl* option : {ReadmeCBox, DesktopCBox, RunCBox})
            if (option->Visible()) {
                option->SetFocus();
                break;
            }
        break;
    // The introduction, welcome and program folder pages re-enable Next, which the user
    // information page may have left disabled.
    default: NextButton->SetEnabled(true); break;
    }
}

void TMainForm::fillSummary() {
    Memo1->LinesClear();
    for (const std::string& line :
         settingsSummary(PathLabel->Caption(), FolderEdit->Text(), NameEdit->Text(), CompanyEdit->Text()))
        Memo1->LinesAdd(line);
}

// With Tag 1 the button reads Finish: the checked options are carried out, then the window ends
// with mrOk. Otherwise it advances one page.
void TMainForm::NextButtonClick(TObject*) {
    if (NextButton->Tag == 1) {
        if (ReadmeCBox->Checked())
            ShellExecuteW(Handle(), L"open", wide(SetupFolder + "\\" + kReadmeFileName).c_str(), nullptr, nullptr,
                          SW_SHOWNORMAL);
        // The link is named after the product on the desktop. A failure is only logged, and the
        // user is not told.
        if (DesktopCBox->Checked()) {
            const std::string link = DesktopFolder + "\\" + ProductName + ".lnk";
            const HRESULT result = CreateShortcut(MainProgramPath, link, ProductName);
            SetupLog().Write((SUCCEEDED(result) ? "Shortcut: " : "Shortcut not created: ") + link + " -> " +
                             MainProgramPath);
        }
        // Without a main program path there is nothing to launch; an empty name would make the
        // shell open a folder window instead.
        if (RunCBox->Checked() && !MainProgramPath.empty())
            ShellExecuteW(Handle(), L"open", wide(MainProgramPath).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        ModalResult = ui::mrOk;
        return;
    }
    // For example, from the copying page (6) the next index is 7, wpFinished, so the else branch
    // turns the button into Finish and hides Cancel and Back.
    Notebook1->SetPageIndex(Notebook1->PageIndex() + 1);
    BackButton->SetEnabled(true);
    if (Notebook1->PageIndex() < wpFinished) {
        NextButton->Tag = 0;
        NextButton->SetCaption("Next >");
    } else {
        Notebook1->SetPageIndex(wpFinished);
        NextButton->Tag = 1;
        NextButton->SetCaption("Finish");
        // With Button3 hidden, FormClose no longer asks the Exit Setup question.
        Button3->SetVisible(false);
        BackButton->SetVisible(false);
    }
    if (Notebook1->PageIndex() == wpCopying) {
        // Pending messages are handled first, so the copying page is drawn before RunInstallation
        // starts its work.
        ui::Application->ProcessMessages();
        RunInstallation();
    }
}

void TMainForm::BackButtonClick(TObject*) {
    const int page = Notebook1->PageIndex() - 1;
    // From the welcome page (1) the target is 0, the introduction, and Back becomes disabled;
    // lower targets are clamped to it.
    if (page <= wpIntroduction) {
        Notebook1->SetPageIndex(wpIntroduction);
        BackButton->SetEnabled(false);
    } else {
        Notebook1->SetPageIndex(page);
    }
}

void TMainForm::NameEditChange(TObject*) { NextButton->SetEnabled(!NameEdit->Text().empty()); }

void TMainForm::Label11Click(TObject*) { ReadmeCBox->SetChecked(!ReadmeCBox->Checked()); }
void TMainForm::Label12Click(TObject*) { DesktopCBox->SetChecked(!DesktopCBox->Checked()); }
void TMainForm::TextLabel6Click(TObject*) { RunCBox->SetChecked(!RunCBox->Checked()); }

void TMainForm::Button3Click(TObject*) { Close(); }

void TMainForm::FormClose(TObject*, ui::TCloseAction& Action) {
    // On the last page Cancel is hidden, and the close goes ahead untouched.
    if (!Button3->Visible()) return;
    // Against the lower right corner of the background window.
    ExitForm->SetPlace(TWForm->Width() - ExitForm->Width() - ExitForm->Scale(10),
                       TWForm->Height() - ExitForm->Height() - ExitForm->Scale(10));
    // Exit Setup (mrOk) lets the window close and be freed; Resume (mrCancel) keeps it open.
    Action = ExitForm->ShowModal() == ui::mrOk ? ui::TCloseAction::Free : ui::TCloseAction::None;
}

void TMainForm::BrowseButtonClick(TObject*) {
    const std::string shown = PathLabel->Caption();
    // An existing folder opens the dialog on itself. Otherwise the dialog opens on the Program
    // Files folder with the shown path typed into its edit, set after the folder so the edit ends
    // up holding that path.
    if (folderExists(shown)) {
        DirForm->DirectoryListBox1->SetDirectory(shown);
    } else {
        DirForm->DirectoryListBox1->SetDirectory(ProgramFilesFolder);
        DirForm->PathEdit->SetText(shown);
    }
    if (DirForm->ShowModal() == ui::mrOk) {
        const std::string chosen = DirForm->PathEdit->Text();
        // The label changes only on Accept, or on AskCreate answered Yes. No folder is created
        // here.
        switch (browseOutcome(chosen, shown, folderExists)) {
        case TBrowseOutcome::Unchanged: break;
        case TBrowseOutcome::Invalid:
            MessageBoxW(
                Handle(),
                wide("The specified directory:\n\n'" + chosen +
                     "'\n\n is invalid, incomplete or write protected. Please type a full path with drive letter; "
                     "for example 'C:APPS'.")
                    .c_str(),
                kBrowseCaption, MB_OK | MB_ICONEXCLAMATION);
            break;
        case TBrowseOutcome::Accept: PathLabel->SetCaption(chosen); break;
        case TBrowseOutcome::AskCreate:
            if (MessageBoxW(Handle(),
                            wide("The directory:\n\n'" + chosen +
                                 "'\n\n does not exist. Do you want the directory to be created?")
                                .c_str(),
                            kBrowseCaption, MB_YESNO | MB_ICONQUESTION) == IDYES)
                PathLabel->SetCaption(chosen);
            break;
        }
    }
    // Runs on every exit, including Cancel and refused choices, where it copies the unchanged
    // label.
    DestinationFolder = PathLabel->Caption();
}

void TMainForm::ListBoxClick(TObject*) {
    const int index = ListBox->ItemIndex();
    // ItemIndex is negative when nothing is selected, and then the folder edit is left alone.
    if (index >= 0) FolderEdit->SetText(ListBox->Item(index));
}

} // namespace tarnwick
