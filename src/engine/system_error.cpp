/*
 * Turns a system error code, or a shortage of disk space, into text for messages and the log, and
 * reads a file's size, which is zero when it cannot be read.
 */
#include "engine/system_error.h"
#include "win32/wide_text.h"

namespace tarnwick {

using win32::wide;

std::string withSystemError(const std::string& text, DWORD error) {
    wchar_t buffer[512] = L"";
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buffer,
                                  512, nullptr);
    // Trailing line breaks, spaces and full stops are cut so the system's text sits neatly inside
    // the parentheses; "Access is denied.\r\n" becomes "Access is denied".
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' ' ||
                          buffer[length - 1] == L'.'))
        buffer[--length] = L'\0';
    return text + " (error " + std::to_string(error) + (length > 0 ? ": " + win32::narrow(buffer) : "") + ")";
}

bool lacksSpace(const std::string& folder, std::uint64_t needed) {
    ULARGE_INTEGER available{};
    // False when the free space cannot be read, so only a known shortage counts.
    return GetDiskFreeSpaceExW(wide(folder).c_str(), &available, nullptr, nullptr) != 0 && available.QuadPart < needed;
}

std::string writeFailureReason(const std::string& folder, std::uint64_t needed, DWORD error) {
    ULARGE_INTEGER available{};
    const bool known = GetDiskFreeSpaceExW(wide(folder).c_str(), &available, nullptr, nullptr) != 0;
    // A disk-full error is named as a shortage even when the free space is unknown; the byte
    // counts are then left out.
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || (known && available.QuadPart < needed)) {
        std::string reason = "There is not enough space on the disk";
        if (known)
            reason += " (" + std::to_string(needed) + " bytes needed, " + std::to_string(available.QuadPart) + " free)";
        return reason;
    }
    if (error != 0) return withSystemError("it could not be written", error);
    return "it could not be written";
}

std::uint64_t fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace tarnwick
