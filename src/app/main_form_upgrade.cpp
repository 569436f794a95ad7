// An earlier version of the product already installed: found by its uninstall entry, compared with
// the version this package offers, and its package copy (beside its uninst.exe) read whole, so that
// the installation goes to the same folder and removes what the new version no longer ships.
#include "app/deciphered_file.h"
#include "app/exit_codes.h"
#include "app/main_form.h"
#include "app/setup_command_line.h"
#include "app/setup_log.h"
#include "cipher/myblowfish.h"
#include "core/file_io.h"
#include "engine/files_in_use.h"
#include "core/byte_source.h"
#include "engine/registry_access.h"
#include "engine/run_state.h"
#include "engine/transient_retry.h"
#include "package/package_reader.h"
#include "package/registry_names.h"
#include "package/setup_folder_names.h"
#include "package/upgrade_plan.h"
#include "ui/application.h"
#include "win32/wide_text.h"

#include <cstdio>
#include <span>

namespace tarnwick {

using win32::narrow;
using win32::wide;
namespace {

// The records behind the header of the open package, read ahead from the bytes that follow it;
// the package's reader stays where it was, for the run to read them again.
TPackage readAhead(const std::vector<unsigned char>& bytes, std::size_t from, const TPackageHeader& header) {
    TPackage package;
    package.header = header;
    TMemoryByteSource source(std::span<const unsigned char>(bytes).subspan(from));
    TPackageReader reader(source);
    for (std::int32_t i = 0; i < header.fileRecordCount && !reader.IsShort(); ++i)
        package.files.push_back(reader.ReadFileRecord());
    for (std::int32_t i = 0; i < header.registryRecordCount && !reader.IsShort(); ++i)
        package.registry.push_back(reader.ReadRegistryRecord());
    const std::int32_t shortcuts = reader.IsShort() ? 0 : reader.ReadShortcutCount();
    for (std::int32_t i = 0; i < shortcuts && !reader.IsShort(); ++i)
        package.shortcuts.push_back(reader.ReadShortcutRecord());
    return package;
}

// The installed version's package copy, deciphered in memory and read whole.
std::shared_ptr<TPackage> readInstalledPackage(const std::string& copy, const TMyBlowfish& cipher) {
    std::vector<unsigned char> bytes;
    if (!readDecipheredFile(copy, cipher, bytes)) return nullptr;
    TMemoryByteSource source(bytes);
    TPackageReader reader(source);
    auto package = std::make_shared<TPackage>(readPackage(reader));
    if (!isPackageSignature(package->header.signature) || reader.IsShort()) return nullptr;
    return package;
}

} // namespace

bool TMainForm::findInstalledVersion() {
    TPackageHeader header;
    header.productName = ProductName;
    header.reserved = ReservedHeaderInteger; // the scope, which says where the uninstall entry is
    header.fileRecordCount = FileRecordCount;
    header.registryRecordCount = RegistryRecordCount;
    OfferedPackage = std::make_shared<TPackage>(readAhead(PackageBytes, PackageSource->Position(), header));
    const TPackage& offered = *OfferedPackage;
    // A per-user product is found in the user's own list of installed programs.
    Registry->SetRoot(Scope == TProductScope::user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE);
    if (!Registry->OpenKey(std::string(kUninstallKey) + "\\" + ProductName)) return true;
    const std::string installedVersion = Registry->ReadString(uninstall_value::kDisplayVersion);
    std::string folder = Registry->ReadString(uninstall_value::kInstallLocation);
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const std::string offeredVersion = packageVersion(offered);
    SetupLog().Write("Installed: " + ProductName + (installedVersion.empty() ? "" : " " + installedVersion) +
                     (folder.empty() ? "" : " in " + folder) + "; this setup offers " +
                     (offeredVersion.empty() ? "no version" : offeredVersion));
    // A package without a version is installed as always: over whatever is there.
    if (offeredVersion.empty() || folder.empty()) return true;

    const int order = installedVersion.empty() ? 1 : compareVersions(offeredVersion, installedVersion);
    if (order < 0 && !SetupArguments.allowDowngrade) {
        endStartUp("Refused: a downgrade without /ALLOWDOWNGRADE", ecNewerInstalled,
                   "A newer version of " + ProductName + " (" + installedVersion + ") is installed in " + folder +
                       ". This setup offers version " + offeredVersion + " and has changed nothing.");
        return false;
    }
    SetupLog().Write(order > 0 ? "Upgrade from " + installedVersion + " to " + offeredVersion
                     : order == 0
                         ? "Repair: the same version " + offeredVersion + " is written again"
                         : "Downgrade from " + installedVersion + " to " + offeredVersion + " (/ALLOWDOWNGRADE)");
    // The same folder as before, unless the user or /D= chooses another.
    PathLabel->SetCaption(folder);
    DestinationFolder = folder;
    InstalledFolder = folder;
    InstalledPackage = readInstalledPackage(folder + "\\" + kPackageFileName, *Cipher);
    if (!InstalledPackage)
        SetupLog().Write("The installed package copy " + folder + "\\" + kPackageFileName +
                         " cannot be read: nothing of the earlier version is removed");
    return true;
}

// Every file the installation will replace or remove must be free before anything changes: the
// wizard names what holds them and asks Retry or Cancel; /S ends with exit code 7 unless
// /CLOSEAPPLICATIONS, which asks those programs to close first.
bool TMainForm::filesAreFree(const TRunState& state) {
    if (!OfferedPackage) return true;
    const TPlaceholderFolders folders = placeholderFolders(state);
    std::vector<std::string> paths;
    for (const TFileRecord& r : OfferedPackage->files)
        if (r.type == frFile && r.itemNumber != kUntrackedItem)
            paths.push_back(tarnwick::ExpandPlaceholders(r.path, folders));
    if (InstalledPackage) {
        TPlaceholderFolders installed = folders;
        installed.installDir = InstalledFolder;
        const TUpgradeRemovals plan = planUpgradeRemovals(*InstalledPackage, installed, *OfferedPackage, folders);
        paths.insert(paths.end(), plan.files.begin(), plan.files.end());
    }
    return pathsAreFree(paths, "replace");
}

// The uninstallation checks the files it will remove the same way, so that a held file does not
// leave the product half removed.
bool TMainForm::installedFilesAreFree(const TRunState& state) {
    TPackageHeader header;
    header.productName = ProductName;
    header.reserved = ReservedHeaderInteger; // the scope, which says where the uninstall entry is
    header.fileRecordCount = FileRecordCount;
    header.registryRecordCount = RegistryRecordCount;
    const TPackage installed = readAhead(PackageBytes, PackageSource->Position(), header);
    const TPlaceholderFolders folders = placeholderFolders(state);
    std::vector<std::string> paths;
    for (const TFileRecord& r : installed.files)
        if (r.type == frFile && r.itemNumber != kUntrackedItem)
            paths.push_back(tarnwick::ExpandPlaceholders(r.path, folders));
    return pathsAreFree(paths, "remove");
}

bool TMainForm::pathsAreFree(const std::vector<std::string>& paths, const std::string& verb) {
    TFilesInUsePolicy policy;
    policy.unattended = Unattended;
    policy.closeApplications = SetupArguments.closeApplications;
    policy.log = [](const std::string& line) { SetupLog().Write(line); };
    policy.askRetry = [this](const std::string& text) {
        return MessageBoxW(Handle(), wide(text).c_str(), wide(Caption()).c_str(), MB_RETRYCANCEL | MB_ICONWARNING) ==
               IDRETRY;
    };
    switch (waitForFilesToBeFree(paths, systemRestartManager(), policy)) {
    case TFilesInUseOutcome::free: return true;
    case TFilesInUseOutcome::cancelled:
        SetupLog().Write("Cancelled while files were in use: nothing changed");
        SetupExitCode = ecCancelled;
        break;
    case TFilesInUseOutcome::stillInUse:
        SetupExitCode = ecFilesInUse;
        Notify("Files that setup must " + verb +
               " are in use; nothing was changed. Close the programs that use them "
               "and run setup again, or run it with /CLOSEAPPLICATIONS.");
        break;
    }
    ui::Application->Terminate();
    return false;
}

} // namespace tarnwick
