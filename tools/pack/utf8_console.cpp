#include "utf8_console.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarnwick::pack {

TUtf8Console::TUtf8Console() {
#ifdef _WIN32
    const UINT current = GetConsoleOutputCP(); // 0 without a console: output goes to a file or pipe
    if (current != 0 && current != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) previous_ = current;
#endif
}

TUtf8Console::~TUtf8Console() {
#ifdef _WIN32
    if (previous_ != 0) SetConsoleOutputCP(previous_);
#endif
}

} // namespace tarnwick::pack
