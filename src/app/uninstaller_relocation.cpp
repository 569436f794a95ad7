/*
 * Lets the uninstaller run from a copy of itself in a private temporary folder, so that its own
 * file and the product's folder can be deleted. The original process checks
 * shouldRelocateUninstaller, and then runUninstallerCopy copies the program and starts the copy,
 * passing on its command line an inherited pipe write end and a synchronize handle to itself. It
 * then blocks until the copy writes a four-byte exit code or the pipe breaks. After uninstalling,
 * the copy calls finishUninstallerCopy, which sends that code, waits for the original to end,
 * deletes the original on success and schedules its own removal at restart. Any failure before the
 * copy starts cleans up and yields no value, and the caller then uninstalls in place.
 */
#include "app/uninstaller_relocation.h"

#include "app/setup_log.h"
#include "app/setup_rules.h"
#include "app/temporary_folder.h"
#include "core/ascii_text.h"
#include "engine/system_error.h"
#include "package/setup_folder_names.h"
#include "win32/wide_text.h"

#include <windows.h>

#include <ctime>
#include <random>

namespace tarnwick {
namespace {

using win32::narrow;
using win32::wide;

// Turns a handle value carried as a number on the command line back into a HANDLE; inherited
// handles keep the same value in the child process.
HANDLE handleFrom(std::uint64_t value) { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value)); }

// Returns an empty string when the system's temporary path cannot be read or needs more than
// MAX_PATH characters.
std::string systemTemporaryBase() {
    wchar_t buffer[MAX_PATH + 1] = L"";
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // GetTempPathW returns 0 on failure and the required size when the buffer is too small, so
    // both cases reject.
    if (length == 0 || length > MAX_PATH) return {};
    return withoutTrailingBackslash(narrow(buffer));
}

} // namespace

// True only in the first, unrelocated run of a program whose file name matches kUninstallerName
// without regard to ASCII case, and only for an uninstall run.
bool shouldRelocateUninstaller(const TSetupCommandLine& arguments, const std::string& program) {
    return !arguments.isRelocatedUninstaller() && asciiLowerCase(programFileName(program)) == kUninstallerName &&
           isUninstallRun(arguments.firstArgument, program);
}

// No value means the caller uninstalls in place; otherwise the result is the exit code the copy
// reported.
std::optional<TExitCode> runUninstallerCopy(const TSetupCommandLine& arguments, const std::string& program) {
    TSetupLog& log = SetupLog();
    const std::string base = systemTemporaryBase();
    // Time, tick count and process id are mixed so that two runs started in the same second still
    // seed differently; the lambda hands out values 0..32767.
    std::minstd_rand random(static_cast<unsigned>(std::time(nullptr)) ^ GetTickCount() ^ GetCurrentProcessId());
    const std::string folder =
        base.empty() ? std::string()
                     : createPrivateTemporaryFolder(base, [&] { return static_cast<int>(random() % 32768); });
    if (folder.empty()) {
        log.Write("No private temporary folder for the uninstaller's copy in " + base + "; uninstalling in place");
        return std::nullopt;
    }
    const std::string copy = folder + kUninstallerName;
    // Copying fails if a file of that name already exists, so an unrelated file is never
    // overwritten; the then-empty folder is removed.
    if (!CopyFileW(wide(program).c_str(), wide(copy).c_str(), TRUE)) {
        log.Write(withSystemError("Cannot copy the uninstaller to " + copy + "; uninstalling in place",
                                  GetLastError()));
        RemoveDirectoryW(wide(folder).c_str());
        return std::nullopt;
    }

    // The copy gets the pipe's writing end and a handle of this process, both inherited.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr, self = nullptr;
    // The calls short-circuit. The read end is made non-inheritable so that only the write end
    // reaches the copy. The SYNCHRONIZE duplicate lets the copy wait for this process to end.
    const bool handlesMade =
        CreatePipe(&readEnd, &writeEnd, &inherited, 0) && SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0) &&
        DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0);
    std::string line = quoteArgument(copy) + " -uninstall /UNINSTALLER=" + quoteArgument(program) +
                       " /HANDLES=" + std::to_string(reinterpret_cast<ULONG_PTR>(writeEnd)) + "," +
                       std::to_string(reinterpret_cast<ULONG_PTR>(self));
    if (arguments.silent) line += " /S";
    if (arguments.closeApplications) line += " /CLOSEAPPLICATIONS";
    if (arguments.logPath) line += " /LOG=" + quoteArgument(*arguments.logPath);
    std::wstring commandLine = wide(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The copy's current folder is its own: a process's current folder cannot be removed.
    const bool started = handlesMade && CreateProcessW(wide(copy).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                                       0, nullptr, wide(folder).c_str(), &startup, &process);
    // Captured before the CloseHandle calls below, which could overwrite the last error.
    const DWORD startError = GetLastError();
    if (writeEnd) CloseHandle(writeEnd); // from now on only the copy holds it: its end breaks the pipe
    if (self) CloseHandle(self);
    if (!started) {
        if (readEnd) CloseHandle(readEnd);
        log.Write(withSystemError("Cannot start the uninstaller's copy " + copy + "; uninstalling in place",
                                  startError));
        DeleteFileW(wide(copy).c_str());
        RemoveDirectoryW(wide(folder).c_str());
        return std::nullopt;
    }
    CloseHandle(process.hThread);
    log.Write("Uninstalling through a copy of the uninstaller: " + copy);

    // This read blocks for the whole uninstallation done by the copy; ecFailed stands until a full
    // four-byte answer arrives.
    DWORD code = ecFailed, got = 0;
    // A copy that ends without answering (it crashed) breaks the pipe: a failed uninstallation.
    if (!ReadFile(readEnd, &code, sizeof code, &got, nullptr) || got != sizeof code) {
        log.Write("The uninstaller's copy ended without a result");
        code = ecFailed;
    }
    CloseHandle(readEnd);
    CloseHandle(process.hProcess);
    log.Write("The uninstaller's copy reports exit code " + std::to_string(code));
    return static_cast<TExitCode>(code);
}

// Runs in the copy after it has uninstalled. It sends the result first, so the original process
// stops waiting and ends, and only then waits for it and deletes the original file, which cannot
// be removed while it runs.
void finishUninstallerCopy(const TSetupCommandLine& arguments, TExitCode code) {
    TSetupLog& log = SetupLog();
    wchar_t selfBuffer[MAX_PATH * 2] = L"";
    GetModuleFileNameW(nullptr, selfBuffer, MAX_PATH * 2);
    const std::string self = narrow(selfBuffer);
    const std::string ownFolder = setupFolderOf(self);
    // The uninstallation made the product's folder current; it cannot be removed while it is.
    SetCurrentDirectoryW(wide(ownFolder).c_str());

    if (arguments.resultPipe != 0) {
        const DWORD value = code;
        DWORD written = 0;
        WriteFile(handleFrom(arguments.resultPipe), &value, sizeof value, &written, nullptr);
        CloseHandle(handleFrom(arguments.resultPipe));
    }
    // Waits at most 60000 ms; after a timeout it still goes on to try the deletion.
    if (arguments.originalProcess != 0) {
        if (WaitForSingleObject(handleFrom(arguments.originalProcess), 60000) != WAIT_OBJECT_0)
            log.Write("The original uninstaller did not end within a minute");
        CloseHandle(handleFrom(arguments.originalProcess));
    }

    if (code == ecSuccess) {
        const std::string& original = arguments.originalUninstaller;
        // The system may hold the program's file a moment after its process has ended.
        bool deleted = false;
        // Up to 50 attempts, each followed by 100 ms of sleep when it fails, so at most about 5
        // seconds. A file that is already gone counts as deleted.
        for (int attempt = 0; attempt < 50 && !deleted; ++attempt) {
            deleted = DeleteFileW(wide(original).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
            if (!deleted) Sleep(100);
        }
        log.Write(deleted ? "File removed: " + original
                          : withSystemError("File not removed: " + original, GetLastError()));
        const std::string productFolder = setupFolderOf(original);
        // RemoveDirectoryW removes only an empty folder; anything left in it keeps the folder and
        // is logged.
        if (RemoveDirectoryW(wide(productFolder).c_str()))
            log.Write("Folder removed: " + productFolder);
        else
            log.Write(withSystemError("Folder kept: " + productFolder, GetLastError()));
    }
    // The file first, then its folder: Windows carries them out in this order.
    const bool scheduled = MoveFileExW(selfBuffer, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) &&
                           MoveFileExW(wide(ownFolder).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    // The copy's own file and folder are scheduled for removal whatever the exit code was.
    log.Write(scheduled ? "Removal at the next restart: " + self
                        : withSystemError("Cannot schedule the removal of " + self, GetLastError()));
}

} // namespace tarnwick
