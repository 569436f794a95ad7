// The DPI functions of newer Windows are looked up at run time: the program must still start on
// systems (and Wine builds) that lack them.
#include "ui/dpi.h"

namespace tarnwick::ui {

namespace {

// Returns null when user32 or the export is missing. user32 is already in the process, since this
// code calls its functions directly, so GetModuleHandleA needs no LoadLibrary.
template <class F>
F user32Function(const char* name) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32 != nullptr ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

} // namespace

RECT scaleRect(const RECT& design, int dpi) {
    return RECT{scaleToDpi(design.left, dpi), scaleToDpi(design.top, dpi), scaleToDpi(design.right, dpi),
                scaleToDpi(design.bottom, dpi)};
}

// Falls back to kDesignDpi when the screen DC or its value is unavailable.
int screenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
}

int windowDpi(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // The function is looked up once, on the first call.
    static const auto getDpiForWindow = user32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi != 0) return static_cast<int>(dpi);
    }
    return screenDpi();
}

void adjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = user32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    // The older call is used when the export is missing and also when it fails.
    if (adjustForDpi != nullptr && adjustForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi))) return;
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

} // namespace tarnwick::ui
