// Construction of the wizard window: run mode, folders, the private temporary folder, the
// package's header and the texts. Every failure is shown and ends the program; window destruction
// (FormDestroy) then removes what this run made.
#include "app/background.h"
#include "app/deciphered_file.h"
#include "app/exit_codes.h"
#include "app/main_form.h"
#include "app/picture.h"
#include "app/setup_command_line.h"
#include "app/setup_log.h"
#include "app/setup_rules.h"
#include "app/temporary_folder.h"
#include "cipher/myblowfish.h"
#include "engine/file_checks.h"
#include "engine/registry_access.h"
#include "engine/setup_texts.h"
#include "engine/system_error.h"
#include "engine/transient_retry.h"
#include "package/package_reader.h"
#include "package/registry_names.h"
#include "package/setup_folder_names.h"
#include "ui/application.h"
#include "win32/wide_text.h"

#include <shlobj.h>

#include <cstdlib>
#include <ctime>
#include <random>

namespace tarnwick {

using win32::narrow;
using win32::wide;

namespace {

using texts::kNoTemporaryFolder;
using texts::kPackageBroken;
constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kShellFoldersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

bool isWindows9x() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&version)) return false;
#pragma GCC diagnostic pop
    return version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

} // namespace

bool UninstallConfirmed = false;

bool askToUninstall() {
    return MessageBoxW(nullptr, texts::kUninstallQuestion, texts::kUninstallQuestionTitle,
                       MB_YESNO | MB_ICONQUESTION) != IDNO;
}

void TMainForm::Notify(const std::string& text) {
    SetupLog().Write("Message: " + text);
    if (!Unattended) ui::Application->ShowMessage(text);
}

void TMainForm::listProgramsMenuFolders() {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(ProgramsMenuFolder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = narrow(found.cFileName);
        if (found.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY && name != "." && name != "..") ListBox->ItemsAdd(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void TMainForm::readShellFolders() {
    if (isWindows9x()) {
        if (Registry->OpenKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VolumeCaches\\Temporary files"))
            TemporaryFolder = withoutTrailingBackslash(Registry->ReadString("folder"));
        if (Registry->OpenKey(kCurrentVersionKey)) {
            NameEdit->SetText(Registry->ReadString("RegisteredOwner"));
            CompanyEdit->SetText(Registry->ReadString("RegisteredOrganization"));
        }
        Registry->SetRoot(HKEY_CURRENT_USER);
        if (Registry->OpenKey(kShellFoldersKey)) {
            DesktopFolder = Registry->ReadString("Common Desktop");
            if (DesktopFolder.empty()) DesktopFolder = Registry->ReadString("Desktop");
            if (DesktopFolder.empty()) DesktopFolder = ExpandPlaceholders("[WINDIR]\\Desktop");
            ProgramsMenuFolder = Registry->ReadString("Programs");
            listProgramsMenuFolders();
        }
        Registry->SetRoot(HKEY_LOCAL_MACHINE);
    } else {
        if (Registry->OpenKey(kShellFoldersKey)) {
            TemporaryFolder = Registry->ReadString("Common Templates");
            const std::string commonDesktop = Registry->ReadString("Common Desktop");
            if (!commonDesktop.empty()) DesktopFolder = commonDesktop;
            ProgramsMenuFolder = Registry->ReadString("Common Programs");
            listProgramsMenuFolders();
        }
        if (Registry->OpenKey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")) {
            NameEdit->SetText(Registry->ReadString("RegisteredOwner"));
            CompanyEdit->SetText(Registry->ReadString("RegisteredOrganization"));
        }
    }
}

// Start-up's one ending when it cannot go on: the reason logged, the exit code set, the user told
// (unless there is nothing to say), the package closed, and the program ended. FormDestroy removes the private temporary folder.
void TMainForm::endStartUp(const std::string& reason, TExitCode code, const std::string& message) {
    SetupLog().Write(reason);
    SetupExitCode = code;
    if (!message.empty()) Notify(message);
    closePackageFile();
    ui::Application->Terminate();
}

// Start-up, step by step; each step ends start-up through endStartUp when it cannot go on.
void TMainForm::startUp() {
    Cipher = new TMyBlowfish(this);
    Cipher->Setpassword(TMyBlowfish::kDefaultPassword);
    if (!chooseRunMode()) return;
    findSystemFolders();
    if (!makePrivateTemporaryFolder()) return;
    if (!openPackage()) return;
    TPackageHeader header;
    if (!readPackageHeader(header)) return;
    if (!finishEarlierRun()) return;
    showPackage(header);
    if (UninstallMode) {
        Notebook1->SetPageIndex(wpCopying);
        NextButton->SetVisible(false);
        BackButton->SetVisible(false);
        Button3->SetVisible(false);
        return;
    }
    if (!findInstalledVersion()) return;
    readEarlierAnswers();
}

// Install or uninstall, wizard or unattended; the uninstall question.
bool TMainForm::chooseRunMode() {
    wchar_t programBuffer[MAX_PATH * 2] = L"";
    GetModuleFileNameW(nullptr, programBuffer, MAX_PATH * 2);
    const std::string program = narrow(programBuffer);
    const TSetupCommandLine& arguments = SetupArguments;
    Unattended = arguments.silent;
    // A relocated uninstaller works on the folder of the uninst.exe it was copied from.
    SetupFolder = setupFolderOf(arguments.isRelocatedUninstaller() ? arguments.originalUninstaller : program);
    if (isUninstallRun(arguments.firstArgument, program)) {
        const bool asked = Unattended || UninstallConfirmed || arguments.isRelocatedUninstaller();
        if (!asked && !askToUninstall()) {
            endStartUp("The user answered No to the uninstall question", ecCancelled, "");
            return false;
        }
        UninstallMode = true;
    }
    SetupLog().Write(std::string("Mode: ") + (UninstallMode ? "uninstall" : "install") +
                     (Unattended ? ", unattended" : ", wizard"));
    SetupLog().Write("Setup folder: " + SetupFolder);
    ReadmePresent = fileExists(SetupFolder + "\\" + kReadmeFileName);
    return true;
}

namespace {

// A shell folder of the current user (CSIDL_...), without a trailing backslash; empty when the
// system has none.
std::string userShellFolder(int csidl) {
    wchar_t folder[MAX_PATH] = L"";
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return {};
    return withoutTrailingBackslash(narrow(folder));
}

// The manifest the packager wrote into this program asks for no elevation ("asInvoker"): a
// per-user setup, which may run without administrator rights. Known before the package is read,
// so the private temporary folder can go where such a user can write.
bool runsAsInvoker() {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const char* text = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (text == nullptr) return false;
    const std::string_view manifest(text, SizeofResource(nullptr, found));
    return manifest.find("level=\"asInvoker\"") != std::string_view::npos;
}

} // namespace

// A per-user product's shortcuts go to the user's own Start menu and desktop, not the common
// ones start-up found; the program folders offered are the user's.
void TMainForm::useTheUsersFolders() {
    ProgramsMenuFolder = userShellFolder(CSIDL_PROGRAMS);
    if (const std::string desktop = userShellFolder(CSIDL_DESKTOPDIRECTORY); !desktop.empty()) DesktopFolder = desktop;
    ListBox->ItemsClear();
    if (!ProgramsMenuFolder.empty()) listProgramsMenuFolders();
}

void TMainForm::findSystemFolders() {
    Registry = std::make_unique<TRegistryAccess>(HKEY_LOCAL_MACHINE);
    ListBox->ItemsClear();
    // TemporaryFolder holds the base folder until the private folder exists.
    TemporaryFolder = "c:\\TEMP";
    DesktopFolder = ExpandPlaceholders("[WINDIR]\\Desktop");
    readShellFolders();
    DesktopFolder = withoutTrailingBackslash(DesktopFolder);
    LocalAppDataFolder = userShellFolder(CSIDL_LOCAL_APPDATA);
    // A setup without administrator rights cannot write the common templates folder: it takes
    // the user's own temporary folder.
    if (runsAsInvoker()) {
        wchar_t temporary[MAX_PATH + 1] = L"";
        const DWORD n = GetTempPathW(MAX_PATH + 1, temporary);
        if (n > 0 && n <= MAX_PATH) TemporaryFolder = withoutTrailingBackslash(narrow(temporary));
    }
}

bool TMainForm::makePrivateTemporaryFolder() {
    const std::string base = TemporaryFolder;
    TemporaryFolder.clear();
    for (const std::string& left : sweepLeftTemporaryFolders(base))
        SetupLog().Write("Removed a temporary folder left by an earlier run: " + left);
    std::minstd_rand random(static_cast<unsigned>(std::time(nullptr)) ^ GetTickCount());
    const std::string folder = createPrivateTemporaryFolder(base, [&] { return static_cast<int>(random() % 32768); });
    if (folder.empty()) {
        endStartUp("No private temporary folder could be made in " + base, ecCouldNotStart, kNoTemporaryFolder);
        return false;
    }
    TemporaryFolder = folder;
    SetupLog().Write("Temporary folder: " + TemporaryFolder);
    return true;
}

// The package read into memory and deciphered there; its signature checked. An empty file held
// open without sharing marks the private folder as in use, so that another setup starting meanwhile
// does not take it for one left by a killed run (temporary_folder.h).
bool TMainForm::openPackage() {
    const std::string shippedPackage = SetupFolder + "\\" + kPackageFileName;
    if (!fileExists(shippedPackage)) {
        endStartUp("No package file: " + shippedPackage, ecCouldNotStart, kPackageBroken);
        return false;
    }
    const std::string lock = TemporaryFolder + kDecipheredPackageName;
    TemporaryFolderLock = CreateFileW(wide(lock).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (TemporaryFolderLock == INVALID_HANDLE_VALUE)
        SetupLog().Write(withSystemError("The temporary folder is not marked as in use: " + lock, GetLastError()));
    // The uninstaller's package stays beside it until its run has completed (the run removes it
    // last), so an uninstallation that failed or was stopped can simply be started again.
    if (!readDecipheredFile(shippedPackage, *Cipher, PackageBytes)) {
        endStartUp(withSystemError("The package file cannot be read: " + shippedPackage, GetLastError()),
                   ecCouldNotStart, kPackageBroken);
        return false;
    }
    PackageSource = std::make_unique<TMemoryByteSource>(PackageBytes);
    Package = std::make_unique<TPackageReader>(*PackageSource);
    if (!isPackageSignature(Package->ReadSignature())) {
        endStartUp("Wrong package signature (a damaged package, or another key): " + shippedPackage, ecCouldNotStart,
                   kPackageBroken);
        return false;
    }
    return true;
}

bool TMainForm::readPackageHeader(TPackageHeader& header) {
    Package->ReadHeaderFields(header);
    if (Package->IsShort()) {
        // A download cut inside the header: its names and counts would be empty or made up.
        endStartUp("The package ends inside its header (a damaged download): " + SetupFolder + "\\" + kPackageFileName,
                   ecCouldNotStart, kPackageBroken);
        return false;
    }
    ProductName = header.productName;
    PublisherName = header.publisherName;
    DestinationFolder = header.destinationTemplate;
    if (!header.pictureName.empty() && fileExists(SetupFolder + "\\" + header.pictureName))
        IntroImage->SetPicture(loadPictureFile(SetupFolder + "\\" + header.pictureName));
    FolderEdit->SetText(header.programFolderName.empty() ? ProductName : header.programFolderName);
    ReservedHeaderInteger = header.reserved;
    Scope = productScopeOf(header.reserved);
    if (Scope == TProductScope::user) {
        SetupLog().Write("Scope: this user (HKEY_CURRENT_USER, the user's Start menu and desktop)");
        useTheUsersFolders();
    }
    MainItemNumber = header.mainItemNumber;
    ItemCount = header.itemCount;
    FileRecordCount = header.fileRecordCount;
    RegistryRecordCount = header.registryRecordCount;
    MainProgramPresent = MainItemNumber >= 1;
    return true;
}

// The folders that the package's texts name, and the wizard's texts with the product's name.
void TMainForm::showPackage(const TPackageHeader& header) {
    ProgramFilesFolder = "c:";
    if (Registry->OpenKey(kCurrentVersionKey)) ProgramFilesFolder = Registry->ReadString("ProgramFilesDir");

    // [INSTALLDIR] stands for the template itself here: DestinationFolder still holds it.
    PathLabel->SetCaption(ExpandPlaceholders(header.destinationTemplate));
    DestinationFolder = UninstallMode ? SetupFolder : PathLabel->Caption();
    SetupLog().Write("Product: " + ProductName + " by " + PublisherName);
    SetupLog().Write("Destination folder: " + DestinationFolder);
    SetupLog().Write("Program Files folder: " + ProgramFilesFolder);
    SetupLog().Write("Programs menu folder: " + ProgramsMenuFolder);
    SetupLog().Write("Desktop folder: " + DesktopFolder);
    if (Scope == TProductScope::user) SetupLog().Write("Local application data folder: " + LocalAppDataFolder);

    const std::string setupTitle = withProductName("%s Setup", ProductName);
    TWForm->Title1->SetCaption(ProductName);
    TWForm->Title2->SetCaption(ProductName);
    TWForm->SetCaption(setupTitle);
    NameLabel1->SetCaption(setupTitle);
    SetCaption(setupTitle);
    TextLabel1->SetCaption(
        withProductName("The Tarnwick Setup will install %s on your computer. To continue press Next.", ProductName));
    TextLabel4->SetCaption(withProductName(texts::kDestinationIntroduction, ProductName));
    TextLabel5->SetCaption(withProductName("Setup has finished installing %s on your computer.\n\nSetup can launch "
                                           "the Read Me file and %s.  Choose the options you want below.",
                                           ProductName));
    RunCBox->SetCaption(withProductName("Yes, I want to launch %s now.", ProductName));
    TextLabel6->SetCaption("      " + RunCBox->Caption());
    ReadmeCBox->SetVisible(ReadmePresent);
    Label11->SetVisible(ReadmePresent);
    RunCBox->SetVisible(MainProgramPresent);
    TextLabel6->SetVisible(MainProgramPresent);
    DesktopCBox->SetVisible(MainProgramPresent);
    Label12->SetVisible(MainProgramPresent);

    Notebook1->SetPageIndex(wpIntroduction);
}

// The answers of an earlier installation of the product, offered again.
void TMainForm::readEarlierAnswers() {
    Registry->SetRoot(Scope == TProductScope::user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE);
    if (Registry->OpenKey("SOFTWARE\\" + PublisherName + "\\" + ProductName)) {
        const std::string company = Registry->ReadString(answer_value::kCompany);
        const std::string name = Registry->ReadString(answer_value::kName);
        const std::string programFolder = Registry->ReadString(answer_value::kProgramFolder);
        if (!company.empty()) CompanyEdit->SetText(company);
        if (!name.empty()) NameEdit->SetText(name);
        if (!programFolder.empty()) FolderEdit->SetText(programFolder);
    }
}

} // namespace tarnwick
