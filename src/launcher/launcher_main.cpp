// The one-file setup's launcher. The program file is this launcher followed by a ZIP archive of
// a setup folder (single_file_setup.h: the data file stored, the others deflated, which the
// archive component inflates as it writes them). It opens itself as that archive, extracts it
// into a new private folder, runs setup.exe there with its own command line, waits, removes the
// folder and ends with setup's exit code. When it cannot get setup.exe started it ends with 1,
// setup's own "could not start".
//
// Elevation: the manifest asks for administrator rights, as setup.exe's does, so the user sees
// one prompt, before anything is written. setup.exe, started with CreateProcess by an elevated
// process, inherits the elevated token and asks nothing more; and the files it runs from were
// written by an elevated process into a folder only administrators and the system may change,
// so an unelevated program cannot swap setup.exe or plant a DLL beside it in between. The
// launcher of a per-user product is rewritten by the packager to ask for nothing ("asInvoker"),
// like its setup.exe: both then run with the user's own rights, in the user's own temporary folder.
#include "app/exit_codes.h"
#include "app/setup_command_line.h"
#include "package/setup_folder_names.h"
#include "win32/dll_search.h"
#include "win32/quiet_terminate.h"
#include "win32/wide_text.h"
#include "zip/ziparchiver.h"

#include <windows.h>

#include <sddl.h>

#include <cstdlib>
#include <exception>
#include <string>

namespace {

using namespace tarnwick;
using win32::narrow;
using win32::wide;

constexpr int kCouldNotStart = ecCouldNotStart;

// The launcher's failures go where setup's would: a message box in the wizard, and the log
// that /LOG= names (appended; setup has not written it yet or has finished with it).
void report(bool unattended, const std::string& logPath, const std::string& text) {
    if (!logPath.empty()) {
        HANDLE log =
            CreateFileW(wide(logPath).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (log != INVALID_HANDLE_VALUE) {
            const std::string line = "Launcher: " + text + " Exit code: 1 (setup could not start)\r\n";
            DWORD written = 0;
            WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            CloseHandle(log);
        }
    }
    if (!unattended) MessageBoxW(nullptr, wide(text).c_str(), L"Tarnwick Setup", MB_OK | MB_ICONSTOP);
}

// A folder under the system's temporary folder that did not exist before (CreateDirectory fails
// on an existing name, so a name someone prepared is never used), writable only by
// administrators and the system.
std::string createPrivateFolder() {
    wchar_t buffer[MAX_PATH + 1] = L"";
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return {};
    const std::string base = narrow(buffer);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return {};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    unsigned seed = static_cast<unsigned>(counter.QuadPart) ^ GetCurrentProcessId() ^ GetTickCount();
    std::string made;
    for (int attempt = 0; attempt < 1000 && made.empty(); ++attempt) {
        seed = seed * 1103515245u + 12345u;
        const std::string folder = base + "TarnwickSetup." + std::to_string(seed % 1000000000u);
        if (CreateDirectoryW(wide(folder).c_str(), &attributes))
            made = folder;
        else if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    LocalFree(descriptor);
    return made;
}

void removeTree(const std::string& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(wide(folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = narrow(entry.cFileName);
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                removeTree(path);
            } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveDirectoryW(wide(path).c_str());
            } else {
                SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(wide(path).c_str());
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(wide(folder).c_str());
}

// The system may hold a program's file a moment after its process has ended.
void removeFolderSoon(const std::string& folder) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        removeTree(folder);
        if (GetFileAttributesW(wide(folder).c_str()) == INVALID_FILE_ATTRIBUTES) return;
        Sleep(100);
    }
}

int runSetup(const std::string& folder, const std::string& arguments, bool unattended, const std::string& logPath) {
    wchar_t self[MAX_PATH * 2] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    try {
        TZipArchiver archive(nullptr);
        archive.FileName = narrow(self);
        archive.BaseDir = folder;
        archive.OpenArchive(0);
        archive.ExtractFiles("*", 63, "");
        archive.CloseArchive();
    } catch (const std::exception& e) {
        report(unattended, logPath, "This setup program is damaged: " + std::string(e.what()));
        return kCouldNotStart;
    }
    const std::string setup = folder + "\\" + kSetupProgramName;
    std::wstring commandLine = wide("\"" + setup + "\"" + (arguments.empty() ? "" : " " + arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(wide(setup).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        wide(folder).c_str(), &startup, &process)) {
        report(unattended, logPath,
               "Setup could not be started from " + setup + " (error " + std::to_string(GetLastError()) + ").");
        return kCouldNotStart;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = kCouldNotStart;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Before anything can load a library: a one-file setup is run from the Downloads folder.
    restrictDllSearchToSystemFolder();
    // Setup's own reading of its command line: unattended and the log, exactly as setup will see
    // them.
    const std::string arguments(argumentsOf(narrow(GetCommandLineW())));
    const TSetupCommandLine parsed = parseSetupCommandLine(arguments);
    const bool unattended = parsed.silent;
    const std::string logPath = parsed.logPath.value_or("");
    const std::string folder = createPrivateFolder();
    if (folder.empty()) {
        report(unattended, logPath,
               "Setup could not make a private temporary folder (error " + std::to_string(GetLastError()) + ").");
        return kCouldNotStart;
    }
    const int code = runSetup(folder, arguments, unattended, logPath);
    removeFolderSoon(folder);
    return code;
}
