// Drives the real setup.exe under Wine the way a user would and checks what its windows show.
//   setup_gui_driver <scenario> <setup.exe> [<screenshot folder>]
// Each scenario builds its own setup folder (the program beside a package made here), runs the
// program, and removes what it made. Screenshots are asked of the script around the driver.
#include "gui_fixtures.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>

using namespace gui;

namespace {

const std::map<std::string, std::function<void(TChecks&)>> kScenarios = {
    {"walk", walkThePages},
    {"cancel", cancelAndResume},
    {"browse", browseForTheDestination},
    {"options", lastPageOptions},
    {"startup", startUpPackages},
    {"uninstall", uninstallQuestion},
    {"win9x", windows9xFolders},
    {"previous", previousInstallation},
    {"install", installPackedAndUninstall},
    {"install-handmade", installAndUninstall},
    {"failures", installationFailures},
    {"exitcodes", exitCodeTable},
    {"unattended", unattendedExample},
    {"singlefile", singleFileExample},
    {"planting", plantedDllsStayUnloaded},
    {"dpi", wizardAtEachDpi},
    {"demo-install", installForTheDemo},
    {"demo-uninstall", uninstallForTheDemo},
};

} // namespace

// Per-monitor aware, as setup is: on Windows an unaware driver would be shown setup's windows
// scaled back to 96 DPI. (Wine 8 scales nothing for unaware programs; the driver saw the same.)
void becomeDpiAware() {
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    auto setContext = reinterpret_cast<SetContextFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    if (setContext != nullptr) setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))); // per monitor v2
}

int main(int argc, char** argv) {
    becomeDpiAware();
    if (argc < 3 || kScenarios.count(argv[1]) == 0) {
        std::fprintf(stderr, "usage: setup_gui_driver <scenario> <setup.exe> [<screenshot folder>]\nscenarios:");
        for (const auto& [name, run] : kScenarios) std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    gSetupExe = argv[2];
    if (argc > 3) setShotFolder(argv[3]);
    TChecks checks;
    std::printf("scenario %s\n", argv[1]);
    kScenarios.at(argv[1])(checks);
    std::printf("%d passed, %d failed\n", checks.passed(), checks.failed());
    return checks.failed() == 0 && checks.passed() > 0 ? 0 : 1;
}
