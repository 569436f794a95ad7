/* Runs a program with some variables of its environment set, for that program alone: under Wine
 * TEMP and TMP come from the prefix's registry, which other tests share, and a Unix TEMP is not
 * looked at.
 *   with_environment NAME=VALUE... -- <program> [arguments...]
 * Ends with the program's exit status; 120 when it cannot be started. Wide throughout, so values
 * and paths beyond the ANSI code page pass unchanged. */
#include <windows.h>

#include <shellapi.h>
#include <wchar.h>

int main(void) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int i = 1;
    for (; i < argc && wcscmp(argv[i], L"--") != 0; ++i) {
        wchar_t* equals = wcschr(argv[i], L'=');
        if (equals == NULL) return 121;
        *equals = L'\0';
        SetEnvironmentVariableW(argv[i], equals + 1);
    }
    if (i + 1 >= argc) return 122;
    /* The rest of the command line as it was written, behind "--". */
    const wchar_t* rest = wcsstr(GetCommandLineW(), L" -- ");
    if (rest == NULL) return 122;
    wchar_t* line = _wcsdup(rest + 4);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(argv[i + 1], line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) return 120;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 120;
    GetExitCodeProcess(process.hProcess, &code);
    return (int)code;
}
