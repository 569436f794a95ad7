/*
 * Checks a setup folder and reports every fault it finds instead of stopping at the first.
 * verifySetupFolder first checks setup.exe's architecture and then the package file's header, file
 * records and registry records. Next it matches the data archive's entries against the item
 * numbers the header counts, and TCheckingArchiver tests each entry. Faults collect in one list
 * and are printed one per line with result 1; otherwise a one-line summary is printed with result
 * 0.
 */
#include "verify_command.h"

#include "core/ascii_text.h"
#include "counted.h"
#include "package/product_scope.h"
#include "package/registry_roots.h"
#include "product_identity.h"
#include "package/setup_folder_names.h"
#include "setup_folder_reader.h"
#include "stubs.h"
#include "zip/zadirmanager.h"
#include "zip/ziparchiver.h"

#include <map>
#include <ostream>
#include <set>

namespace tarnwick::pack {

namespace fs = std::filesystem;

namespace {

// The archive component as verify drives it: every failed item is recorded, none stops the test.
class TCheckingArchiver final : public TZipArchiver {
public:
    TCheckingArchiver() : TZipArchiver(nullptr) {}
    std::vector<std::string> failures;

protected:
    // Each failure is recorded as "name: message", and fxaIgnore makes the test go on with the
    // next entry.
    void DoOnProcessFileFailure(const std::string& fileName, TZAProcessOperation, int, int, const std::string& message,
                                TZAAction& action) override {
        failures.push_back(fileName + ": " + message);
        action = fxaIgnore;
    }
};

// True only when keyPath is longer than a root's long name and begins with it, ignoring case. A
// bare root name such as "HKEY_CURRENT_USER" alone fails.
bool startsWithRoot(const std::string& keyPath) {
    for (const TRegistryRoot& root : kRegistryRoots) {
        const std::string_view r = root.longName;
        if (keyPath.size() > r.size() && asciiStartsWithIgnoringCase(keyPath, r)) return true;
    }
    return false;
}

} // namespace

int verifySetupFolder(const fs::path& dir, std::ostream& out) {
    std::vector<std::string> faults;
    auto fault = [&](const std::string& text) { faults.push_back(text); };

    const fs::path setupExe = dir / kSetupProgramName;
    std::optional<TArch> arch;
    // arch stays empty when setup.exe is missing or of another machine type, and that later skips
    // the execution-level check.
    if (!fs::is_regular_file(setupExe))
        fault(std::string(kSetupProgramName) + ": missing");
    else if (!(arch = peArchitecture(setupExe)))
        fault(std::string(kSetupProgramName) + ": not a Windows program for x64 or x86");

    const TLoadedPackage loaded = loadPackageFile(dir / kPackageFileName);
    const TPackageHeader& h = loaded.package.header;
    if (!loaded.problem.empty()) {
        fault(std::string(kPackageFileName) + ": " + loaded.problem);
    } else if (!loaded.signatureOk) {
        fault(std::string(kPackageFileName) + ": wrong signature (not a package, or enciphered with another key)");
    } else {
        // These checks run only after the signature matched, since an unreadable header's fields
        // mean nothing.
        if (h.itemCount < 0 || h.fileRecordCount < 0 || h.registryRecordCount < 0)
            fault(std::string(kPackageFileName) + ": negative count in the header (items " +
                  std::to_string(h.itemCount) + ", file records " + std::to_string(h.fileRecordCount) +
                  ", registry records " + std::to_string(h.registryRecordCount) + ")");
        if (loaded.isShort)
            fault(std::string(kPackageFileName) + ": ends before the records its header counts (" +
                  counted(h.fileRecordCount, "file record") + ", " + counted(h.registryRecordCount, "registry record") +
                  ", then the shortcut list)");
        if (loaded.trailingBytes > 0)
            fault(std::string(kPackageFileName) + ": " + counted(loaded.trailingBytes, "byte") +
                  " after the shortcut list");
        if (h.productName.empty()) fault(std::string(kPackageFileName) + ": empty product name");
        bool hasInstallDir = false;
        bool mainUsed = false;
        for (std::size_t i = 0; i < loaded.package.files.size(); ++i) {
            const TFileRecord& r = loaded.package.files[i];
            const std::string where =
                std::string(kPackageFileName) + ": file record " + std::to_string(i + 1) + " (" + r.path + ")";
            if (r.type == frFolder) {
                // The folder record is matched ignoring case, so "[installdir]" counts as well.
                hasInstallDir = hasInstallDir || asciiEqualIgnoringCase(r.path, "[INSTALLDIR]");
            } else if (r.type == frFile) {
                // Untracked files are exempt; every other file must name an item between 1 and
                // itemCount, e.g. 4 with 3 items is a fault.
                if (r.itemNumber != kUntrackedItem && (r.itemNumber < 1 || r.itemNumber > h.itemCount))
                    fault(where + ": item " + std::to_string(r.itemNumber) + " is not between 1 and " +
                          std::to_string(h.itemCount));
                mainUsed = mainUsed || (r.itemNumber == h.mainItemNumber);
            } else {
                fault(where + ": type " + std::to_string(r.type) +
                      " is neither a folder (0) nor a file (1); setup skips it");
            }
            if (r.path.empty()) fault(where + ": empty path");
        }
        if (!hasInstallDir)
            fault(std::string(kPackageFileName) +
                  ": no folder record for [INSTALLDIR]; the uninstallation would have no folder to work in");
        // A main item number below 1 means there is no main item and is not checked. With 3 items,
        // a main item of 5 is a fault even when some record names 5.
        if (h.mainItemNumber >= 1 && (h.mainItemNumber > h.itemCount || !mainUsed))
            fault(std::string(kPackageFileName) + ": the main item " + std::to_string(h.mainItemNumber) +
                  " is not installed by any file record");
        for (std::size_t i = 0; i < loaded.package.registry.size(); ++i) {
            const TRegistryRecord& r = loaded.package.registry[i];
            const std::string where =
                std::string(kPackageFileName) + ": registry record " + std::to_string(i + 1) + " (" + r.keyPath + ")";
            if (r.type != rrKey && r.type != rrValue)
                fault(where + ": type " + std::to_string(r.type) + " is skipped by setup");
            if (r.type == rrValue && (r.valueKind < rvNone || r.valueKind > rvExpandString))
                fault(where + ": unknown value kind " + std::to_string(r.valueKind));
            if (!startsWithRoot(r.keyPath)) fault(where + ": does not start with a root key name");
        }
        // setup.exe must ask for what the package's scope needs: a per-user package run by an
        // elevating setup.exe would prompt for an administrator; a machine's package run by one
        // that asks for nothing could not write the machine's folders and keys.
        if (arch) {
            // requestedExecutionLevel gives an empty string when setup.exe's manifest asks for
            // none; that empty value also fails the per-user test.
            const std::string level = requestedExecutionLevel(setupExe);
            if (productScopeOf(h.reserved) == TProductScope::user && level != "asInvoker")
                fault(std::string(kSetupProgramName) + ": the package is for one user, but its manifest asks for " +
                      (level.empty() ? std::string("no execution level") : "'" + level + "'") +
                      " instead of 'asInvoker'; a user without administrator rights could not run it");
            if (productScopeOf(h.reserved) == TProductScope::machine && level == "asInvoker")
                fault(std::string(kSetupProgramName) +
                      ": the package is for the machine, but its manifest asks for no elevation "
                      "('asInvoker'); it could not write Program Files or HKEY_LOCAL_MACHINE");
        }
        // An empty pictureName means the package has no picture, so nothing is looked for.
        if (!h.pictureName.empty() && !fs::is_regular_file(dir / h.pictureName))
            fault(h.pictureName + ": the picture the package names is missing");
    }

    // The data archive: items 1..N, each exactly once and intact, nothing else.
    TDecipheredArchive data(dir / kDataFileName);
    // Stays 0 when the archive cannot be opened, and then the summary is never printed because a
    // fault was recorded.
    std::size_t itemsSeen = 0;
    if (!data.problem().empty()) {
        fault(std::string(kDataFileName) + ": " + data.problem());
    } else {
        TCheckingArchiver archiver;
        archiver.FileName = data.path().string();
        try {
            archiver.OpenArchive(static_cast<std::uint16_t>(0));
            const TZADirArray& entries = archiver.DirManager()->CentralDir;
            std::map<std::int32_t, int> seen;
            for (int i = 0; i < entries.GetCount(); ++i) {
                const std::string& name = entries.GetItemPtr(i)->FileName;
                const std::optional<std::int32_t> n = itemNumberOf(name);
                // The upper bound is applied only when the header was read, because a wrong
                // signature leaves itemCount meaningless. Names that are not item names are always
                // faults.
                if (!n || (loaded.signatureOk && *n > h.itemCount))
                    fault(std::string(kDataFileName) + ": '" + name + "' is not one of the numbered items " +
                          itemName(1) + " to " + itemName(h.itemCount));
                else if (++seen[*n] == 2)
                    fault(std::string(kDataFileName) + ": item " + name + " is there more than once");
            }
            // Counts distinct item numbers, duplicates included once.
            itemsSeen = seen.size();
            // Missing items can be named only from a trusted itemCount, so a bad package skips
            // this loop.
            if (loaded.signatureOk)
                for (std::int32_t n = 1; n <= h.itemCount; ++n)
                    if (!seen.contains(n)) fault(std::string(kDataFileName) + ": item " + itemName(n) + " is missing");
            // Failures of the test are not thrown; they arrive through DoOnProcessFileFailure and
            // are read just below.
            archiver.TestFiles("*", 63, "");
            for (const std::string& failure : archiver.failures) fault(std::string(kDataFileName) + ": " + failure);
            archiver.CloseArchive();
        } catch (const std::exception& e) {
            fault(std::string(kDataFileName) + ": " + e.what());
        }
    }

    for (const std::string& f : faults) out << f << '\n';
    // Any fault returns here, so the summary below runs only when setup.exe was recognised and
    // *arch holds a value.
    if (!faults.empty()) return 1;
    out << "ok: \"" << h.productName << "\", " << kSetupProgramName << " for " << archName(*arch) << ", "
        << counted(itemsSeen, "item") << " intact, " << counted(h.fileRecordCount, "file record") << ", "
        << counted(h.registryRecordCount, "registry record") << ", "
        << counted(loaded.package.shortcuts.size(), "shortcut") << '\n';
    return 0;
}

} // namespace tarnwick::pack
