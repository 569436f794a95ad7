// The one place where the program's text meets Windows' wide (W) calls. Every path, registry
// name and value, window text and message goes through wide() on its way to the system and comes
// back through narrow(); no text passes through the ANSI code page of the machine.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/utf8.h"

namespace tarnwick::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 code units");

// The program's texts are UTF-8. (While its layers moved to the wide calls one by one they were
// in the machine's ANSI code page, and this was false.)
inline constexpr bool kProgramTextIsUtf8 = true;

inline std::wstring wide(std::string_view text) {
    if constexpr (kProgramTextIsUtf8) {
        const std::u16string utf16 = toUtf16(text);
        return std::wstring(utf16.begin(), utf16.end());
    } else {
        const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring out(static_cast<std::size_t>(n), L'\0');
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
        return out;
    }
}

inline std::string narrow(std::wstring_view text) {
    if constexpr (kProgramTextIsUtf8) {
        return toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
    } else {
        const int n =
            WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<std::size_t>(n), '\0');
        if (n > 0)
            WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
        return out;
    }
}

// A zero-terminated wide buffer the system filled.
inline std::string narrow(const wchar_t* text) {
    return text != nullptr ? narrow(std::wstring_view(text)) : std::string();
}

} // namespace tarnwick::win32
