// Where the product's run journal lives, and what start-up does with one an earlier run left:
// a run that was killed (or a machine that lost power) left its changes half made; they are
// undone before this run looks at anything else, and the log says so.
#include "app/exit_codes.h"
#include "app/main_form.h"
#include "app/setup_log.h"
#include "engine/system_error.h"
#include "engine/transaction.h"
#include "ui/application.h"
#include "win32/wide_text.h"

#include <shlobj.h>

#include <string_view>

namespace tarnwick {

using win32::narrow;
using win32::wide;
namespace {

// Machine-wide for a product of the machine, so that setup and the uninstaller of the product,
// whoever starts them, find it; in the user's own application data for a per-user product, which
// only that user installs and removes and which a user without administrator rights can write.
std::string journalFolder(TProductScope scope) {
    wchar_t folder[MAX_PATH] = L"";
    const int which = scope == TProductScope::user ? CSIDL_LOCAL_APPDATA : CSIDL_COMMON_APPDATA;
    if (SHGetFolderPathW(nullptr, which, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return {};
    return narrow(folder) + "\\Tarnwick Installer\\Journals";
}

// The product name as a file name: the characters Windows refuses in one become '_'.
std::string journalFileName(const std::string& productName) {
    std::string name = productName;
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            c = '_';
    return name + ".journal";
}

} // namespace

bool TMainForm::finishEarlierRun() {
    const std::string folder = journalFolder(Scope);
    JournalPath = (folder.empty() ? TemporaryFolder.substr(0, TemporaryFolder.size() - 1) : folder) + "\\" +
                  journalFileName(ProductName);
    SetupLog().Write("Journal: " + JournalPath);
    const TRecovery recovery = recoverJournal(JournalPath, [](const std::string& line) { SetupLog().Write(line); });
    if (recovery.busy) {
        endStartUp("Another run of this product's setup holds its journal: " + JournalPath, ecCouldNotStart,
                   "Another setup or uninstallation of " + ProductName +
                       " is running. Please wait until it has finished.");
        return false;
    }
    if (recovery.found && recovery.completed)
        SetupLog().Write("An earlier run had completed; the files it had moved aside are removed now");
    else if (recovery.found)
        SetupLog().Write(
            "An earlier run did not finish: " + std::to_string(recovery.undone) + " of its changes undone" +
            (recovery.notUndone ? ", " + std::to_string(recovery.notUndone) + " could not be" : std::string()));
    return true;
}

} // namespace tarnwick
