// The wizard's state that a run works on: the folders start-up found, the package header's names
// and counts, and the user's answers. The window fills one from its fields when a run starts.
#pragma once

#include "package/package_layout.h"
#include "package/placeholders.h"
#include "package/product_scope.h"
#include "package/registry_names.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace tarnwick {

struct TRunState {
    std::string setupFolder;        // the running program's folder, no trailing backslash
    std::string temporaryFolder;    // private to this run, ends with a backslash
    std::string destinationFolder;  // what [INSTALLDIR] stands for
    std::string programFilesFolder; // what [PROGRAMFILES] stands for
    std::string programsMenuFolder; // empty when it could not be read
    std::string desktopFolder;
    std::string localAppDataFolder; // what [LOCALAPPDATA] stands for

    // Machine: the uninstall entry and product key under HKEY_LOCAL_MACHINE; user: under
    // HKEY_CURRENT_USER (the folders above are then the user's own).
    TProductScope scope = TProductScope::machine;
    std::string productName;
    std::string publisherName;
    std::int32_t mainItemNumber = 0;
    std::int32_t itemCount = 0;
    std::int32_t fileRecordCount = 0;
    std::int32_t registryRecordCount = 0;

    // The product's run journal (transaction.h); the next run of the product looks for it there.
    std::string journalPath;
    // How long a file operation is tried again while something holds the file for a moment.
    unsigned transientRetryMs = 10000;
    // Test seam: the n-th change of the run fails / ends the process (0: none).
    int failAtChange = 0;
    int killAtChange = 0;

    // An earlier version of the product found installed (its package copy read whole), or none.
    // What it made and this version does not is removed once this version is in place.
    const TPackage* installedPackage = nullptr;
    std::string installedFolder; // what [INSTALLDIR] stood for in it

    std::string userName;          // NameEdit
    std::string companyName;       // CompanyEdit
    std::string programFolderName; // FolderEdit
};

// What a run did, for the exit code and for tests.
struct TRunReport {
    int changes = 0;           // changes made (and journaled) by the run
    bool undone = false;       // the run failed and undid its changes
    bool undoComplete = false; // ... every one of them
};

// The folders the placeholders stand for, with the system's own folders asked for now.
TPlaceholderFolders placeholderFolders(const TRunState& state);

// Setup's product key, where the user's answers are kept (see package/registry_names.h).
inline std::string productKeyPath(const TRunState& s) { return "SOFTWARE\\" + s.publisherName + "\\" + s.productName; }
// The root of the uninstall entry and the product key, and its name for the log.
HKEY productRoot(const TRunState& s);
inline std::string productRootName(const TRunState& s) { return std::string(productRootNameOf(s.scope)); }

inline constexpr const char* kProgramFolderCreatedValue = answer_value::kProgramFolderCreated;

} // namespace tarnwick
