// The forms are laid out in pixels of a 96-DPI screen; these functions say what a window's DPI
// is and turn the tables' pixels into the window's.
#pragma once

#include <windows.h>

namespace tarnwick::ui {

inline constexpr int kDesignDpi = 96;

// A length of the 96-DPI tables at dpi, rounded to the nearest pixel. Places are scaled edge by
// edge (see scaleRect), so controls that touch at 96 DPI still touch.
inline int scaleToDpi(int value, int dpi) { return MulDiv(value, dpi, kDesignDpi); }
RECT scaleRect(const RECT& design, int dpi);

// The screen's DPI (LOGPIXELSY of the screen): what a system-aware program draws at, and the
// guess for a window not made yet.
int screenDpi();
// The DPI the window is drawn at: GetDpiForWindow where the system has it (Windows 10 1607 on),
// the screen's DPI elsewhere (older Windows, and Wine builds without it).
int windowDpi(HWND window);
// AdjustWindowRectExForDpi where the system has it, AdjustWindowRectEx elsewhere.
void adjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi);

// Messages newer than the headers this program is built against.
inline constexpr UINT kWmDpiChanged = 0x02E0;
inline constexpr UINT kWmGetDpiScaledSize = 0x02E4;

} // namespace tarnwick::ui
