/*
 * Finds files another program holds, names the holders through the Restart Manager, and loops with
 * the user or the policy until the files are free or the run gives up. filesThatCannotBeReplaced
 * is the probe; heldBeyondAMoment repeats it with a growing pause so a brief hold passes;
 * waitForFilesToBeFree then asks who holds what, describes it, and asks Retry, asks the programs
 * to close, or returns. TSystemRestartManager loads rstrtmgr.dll's entry points once, on first
 * use, and opens a fresh session for each question.
 */
#include "engine/files_in_use.h"

#include "win32/dll_search.h"
#include "win32/wide_text.h"

#include <windows.h>

#include <algorithm>

namespace tarnwick {

using win32::narrow;
using win32::wide;

namespace {

// rstrtmgr.dll's own declarations (restartmanager.h), loaded at run time: it is no KnownDLL.
constexpr DWORD kSessionKeyLength = 33; // CCH_RM_SESSION_KEY + 1
constexpr DWORD kMaxAppName = 255;      // CCH_RM_MAX_APP_NAME
constexpr DWORD kMaxServiceName = 63;   // CCH_RM_MAX_SVC_NAME
// The layout must match the library's RM_PROCESS_INFO, since RmGetList writes an array of these.
struct TRmUniqueProcess {
    DWORD processId;
    FILETIME processStartTime;
};
struct TRmProcessInfo {
    TRmUniqueProcess process;
    WCHAR appName[kMaxAppName + 1];
    WCHAR serviceShortName[kMaxServiceName + 1];
    DWORD applicationType;
    ULONG appStatus;
    DWORD tsSessionId;
    BOOL restartable;
};
using TRmStartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using TRmEndSession = DWORD(WINAPI*)(DWORD);
using TRmRegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, void*, UINT, LPCWSTR*);
using TRmGetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, TRmProcessInfo*, DWORD*);
using TRmShutdown = DWORD(WINAPI*)(DWORD, ULONG, void*);
constexpr ULONG kRmForceShutdown = 0x1;

class TSystemRestartManager final : public TRestartManager {
public:
    TSystemRestartManager() {
        // When the DLL or an entry point is missing the pointers stay null and withSession does
        // nothing, so ProgramsHolding answers empty and CloseProgramsHolding false.
        if (HMODULE dll = loadSystemLibrary("rstrtmgr.dll")) {
            start_ = reinterpret_cast<TRmStartSession>(reinterpret_cast<void*>(GetProcAddress(dll, "RmStartSession")));
            end_ = reinterpret_cast<TRmEndSession>(reinterpret_cast<void*>(GetProcAddress(dll, "RmEndSession")));
            register_ = reinterpret_cast<TRmRegisterResources>(
                reinterpret_cast<void*>(GetProcAddress(dll, "RmRegisterResources")));
            list_ = reinterpret_cast<TRmGetList>(reinterpret_cast<void*>(GetProcAddress(dll, "RmGetList")));
            shutdown_ = reinterpret_cast<TRmShutdown>(reinterpret_cast<void*>(GetProcAddress(dll, "RmShutdown")));
        }
    }

    std::vector<std::string> ProgramsHolding(const std::vector<std::string>& files) override {
        std::vector<std::string> programs;
        withSession(files, [&](DWORD session) {
            UINT needed = 0, count = 0;
            DWORD reasons = 0;
            // The first call, with no buffer, learns how many processes there are; ERROR_MORE_DATA
            // is the answer when any hold the files, and anything else, success with none
            // included, ends here.
            DWORD result = list_(session, &needed, &count, nullptr, &reasons);
            if (result != ERROR_MORE_DATA || needed == 0) return;
            std::vector<TRmProcessInfo> infos(needed);
            // count carries the buffer's capacity in and the number filled out.
            count = needed;
            if (list_(session, &needed, &count, infos.data(), &reasons) != ERROR_SUCCESS) return;
            for (UINT i = 0; i < count; ++i)
                programs.push_back(narrow(infos[i].appName) + " (process " +
                                   std::to_string(infos[i].process.processId) + ")");
        });
        return programs;
    }

    bool CloseProgramsHolding(const std::vector<std::string>& files) override {
        bool closed = false;
        withSession(files,
                    [&](DWORD session) { closed = shutdown_(session, kRmForceShutdown, nullptr) == ERROR_SUCCESS; });
        return closed;
    }

private:
    template <class Use>
    void withSession(const std::vector<std::string>& files, Use use) {
        if (!start_ || !end_ || !register_ || !list_ || !shutdown_) return;
        DWORD session = 0;
        WCHAR key[kSessionKeyLength] = {};
        if (start_(&session, 0, key) != ERROR_SUCCESS) return;
        std::vector<std::wstring> wideFiles;
        // The wide strings live in their own vector so the pointers taken from them in names
        // outlive the registration call.
        for (const std::string& file : files) wideFiles.push_back(wide(file));
        std::vector<LPCWSTR> names;
        for (const std::wstring& file : wideFiles) names.push_back(file.c_str());
        if (register_(session, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0, nullptr) == ERROR_SUCCESS)
            use(session);
        // Once started, the session is ended whether or not registration or the use succeeded.
        end_(session);
    }

    TRmStartSession start_ = nullptr;
    TRmEndSession end_ = nullptr;
    TRmRegisterResources register_ = nullptr;
    TRmGetList list_ = nullptr;
    TRmShutdown shutdown_ = nullptr;
};

} // namespace

std::vector<std::string> filesThatCannotBeReplaced(const std::vector<std::string>& paths) {
    std::vector<std::string> held;
    for (const std::string& path : paths) {
        // Moving a file aside needs the right to delete it: the open fails exactly when another
        // handle does not share that.
        HANDLE file = CreateFileW(wide(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        // Opening with DELETE access shows nothing blocks moving the file aside; the handle is
        // closed at once.
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        } else if (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_LOCK_VIOLATION) {
            held.push_back(path);
        }
    }
    return held;
}

TRestartManager& systemRestartManager() {
    // Built on the first call and kept for the rest of the process.
    static TSystemRestartManager manager;
    return manager;
}

std::string describeFilesInUse(const std::vector<std::string>& files, const std::vector<std::string>& programs) {
    std::string text;
    if (!programs.empty()) {
        text = programs.size() == 1 ? "This program uses files that setup must replace:"
                                    : "These programs use files that setup must replace:";
        for (const std::string& program : programs) text += "\n" + program;
    } else {
        text =
            files.size() == 1 ? "This file is in use by another program:" : "These files are in use by other programs:";
        for (const std::string& file : files) text += "\n" + file;
    }
    return text;
}

namespace {

// An on-access scanner opens each new file for a moment as it appears: such a file is not in use.
// Held files are looked at again for a short while, backing off, before anyone is told or asked.
std::vector<std::string> heldBeyondAMoment(const std::vector<std::string>& paths, unsigned graceMs,
                                           const std::function<void(const std::string&)>& log) {
    std::vector<std::string> held = filesThatCannotBeReplaced(paths);
    // Pauses double from 25 ms to at most 400 ms: with the default 3000 ms that is 25, 50, 100,
    // 200, 400, then 400 ms steps, the last cut to the 225 ms that remain.
    unsigned waited = 0, pause = 25;
    while (!held.empty() && waited < graceMs) {
        const unsigned step = std::min(pause, graceMs - waited);
        Sleep(step);
        waited += step;
        pause = std::min(pause * 2, 400u);
        // Only the files still held are probed again, so the list can only shrink.
        held = filesThatCannotBeReplaced(held);
    }
    // Logged only when a wait happened and ended with every file free.
    if (waited > 0 && held.empty()) log("Files held for a moment were free after " + std::to_string(waited) + " ms");
    return held;
}

} // namespace

TFilesInUseOutcome waitForFilesToBeFree(const std::vector<std::string>& paths, TRestartManager& restartManager,
                                        const TFilesInUsePolicy& policy) {
    const std::function<void(const std::string&)> log = [&](const std::string& line) {
        if (policy.log) policy.log(line);
    };
    // Unattended with closeApplications, rounds 0 to 2 each ask the programs to close, and round 3
    // gives up if anything is still held.
    for (int round = 0;; ++round) {
        // Every round starts with the grace wait, so a file freed by the user or by a close
        // request is caught without another prompt.
        const std::vector<std::string> held = heldBeyondAMoment(paths, policy.momentMs, log);
        if (held.empty()) return TFilesInUseOutcome::free;
        const std::vector<std::string> programs = restartManager.ProgramsHolding(held);
        const std::string text = describeFilesInUse(held, programs);
        log("Files in use: " + text);
        if (policy.unattended) {
            if (!policy.closeApplications || round == 3) return TFilesInUseOutcome::stillInUse;
            log(restartManager.CloseProgramsHolding(held)
                    ? "Asked the programs to close (/CLOSEAPPLICATIONS)"
                    : "The Restart Manager could not close them (/CLOSEAPPLICATIONS)");
            // A second's pause gives the closing programs time to let go before the next round
            // checks.
            Sleep(1000);
            continue;
        }
        // No askRetry counts as Cancel; a Retry loops back with no limit on rounds.
        if (!policy.askRetry || !policy.askRetry(text + "\n\nClose them and press Retry, or press Cancel to leave "
                                                        "everything as it is."))
            return TFilesInUseOutcome::cancelled;
    }
}

} // namespace tarnwick
