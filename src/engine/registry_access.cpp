/*
 * Wraps the Win32 wide-character registry calls behind one root key and at most one open key,
 * converting every name and text between the program's narrow strings and wide characters. Each
 * call that changes the registry first asks the optional change observer; a refusal fails the call
 * before the registry is touched, with the observer's error in LastError. Opening, creating,
 * changing the root and destruction all close the open key first, so only one handle is ever held.
 * Every query and write stores the platform's result in LastError and tells failure by its return
 * value.
 */
#include "engine/registry_access.h"
#include "win32/wide_text.h"

#include <cstring>
#include <vector>

namespace tarnwick {

using win32::wide;

// The buffer holds kReadBufferSize characters, as wide characters now.
TRegistryAccess::TRegistryAccess(HKEY root) : root_(root), readBuffer_(new char[kReadBufferSize * sizeof(wchar_t)]) {}

TRegistryAccess::~TRegistryAccess() {
    closeCurrent();
    delete[] readBuffer_;
}

// Resetting current_ makes a second call harmless and lets HasOpenKey and the guards in the reads
// and writes see that no key is open.
void TRegistryAccess::closeCurrent() {
    if (current_ != nullptr) {
        RegCloseKey(current_);
        current_ = nullptr;
    }
}

void TRegistryAccess::SetRoot(HKEY root) {
    closeCurrent();
    root_ = root;
}

// An observer may return false without setting an error; GetLastError is then zero, and
// ERROR_ACCESS_DENIED is used so that a refused call never reports ERROR_SUCCESS.
bool TRegistryAccess::refused(bool allowed) {
    if (allowed) return false;
    LastError = static_cast<LONG>(GetLastError());
    if (LastError == ERROR_SUCCESS) LastError = ERROR_ACCESS_DENIED;
    return true;
}

bool TRegistryAccess::OpenKey(const std::string& path) {
    // The old key is closed before the new one is tried, so a failed open leaves no key open
    // rather than the previous one.
    closeCurrent();
    HKEY key = nullptr;
    LastError = RegOpenKeyExW(root_, wide(path).c_str(), 0, KEY_ALL_ACCESS, &key);
    if (LastError != ERROR_SUCCESS) return false;
    current_ = key;
    currentPath_ = path;
    return true;
}

bool TRegistryAccess::CreateKey(const std::string& path) {
    closeCurrent();
    // The observer is asked before the key exists, so it can still see which of the path and its
    // parents are missing; on a refusal no key is open, since the old one is already closed.
    if (changes_ != nullptr && refused(changes_->BeforeKeyCreated(root_, path))) return false;
    HKEY key = nullptr;
    // RegCreateKeyExW takes a non-const class pointer, so a writable empty array is passed.
    wchar_t noClass[] = L"";
    LastError = RegCreateKeyExW(root_, wide(path).c_str(), 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr);
    if (LastError != ERROR_SUCCESS) return false;
    current_ = key;
    currentPath_ = path;
    return true;
}

std::string TRegistryAccess::ReadString(const std::string& name) {
    if (current_ == nullptr) {
        LastError = ERROR_INVALID_HANDLE;
        return {};
    }
    DWORD type = REG_NONE;
    // The size is in bytes: 512 wide characters, 1024 bytes. A longer value fails with
    // ERROR_MORE_DATA and gives the empty string.
    DWORD size = kReadBufferSize * sizeof(wchar_t);
    LastError =
        RegQueryValueExW(current_, wide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(readBuffer_), &size);
    if (LastError != ERROR_SUCCESS || type != REG_SZ) return {};
    // The data need not end with a zero character; never look past what the call returned.
    const auto* text = reinterpret_cast<const wchar_t*>(readBuffer_);
    // The count comes from the returned byte size: "ab" stored with its zero is 6 bytes, so count
    // is 3 and the scan stops at 2.
    const std::size_t count = size / sizeof(wchar_t);
    std::size_t length = 0;
    while (length < count && text[length] != L'\0') ++length;
    return win32::narrow(std::wstring_view(text, length));
}

bool TRegistryAccess::setValue(const std::string& name, DWORD type, const BYTE* data, DWORD size) {
    if (current_ == nullptr) {
        LastError = ERROR_INVALID_HANDLE;
        return false;
    }
    // The observer gets the open key's path and handle, so it can read the value as it was before
    // this write.
    if (changes_ != nullptr && refused(changes_->BeforeValueSet(root_, currentPath_, current_, name))) return false;
    LastError = RegSetValueExW(current_, wide(name).c_str(), 0, type, data, size);
    return LastError == ERROR_SUCCESS;
}

bool TRegistryAccess::WriteString(const std::string& name, const std::string& text) {
    const std::wstring data = wide(text);
    // The size counts the terminating zero: "abc" is (3 + 1) * 2 = 8 bytes.
    return setValue(name, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

bool TRegistryAccess::WriteExpandString(const std::string& name, const std::string& text) {
    const std::wstring data = wide(text);
    return setValue(name, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

bool TRegistryAccess::WriteMultiString(const std::string& name, const std::string& text) {
    std::wstring data = wide(text);
    // The zero that c_str adds after this one ends the list: "abc" becomes 5 characters, 10 bytes,
    // with the whole text as the list's only string.
    data.push_back(L'\0'); // the text's own end, then the list's
    return setValue(name, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

bool TRegistryAccess::WriteInteger(const std::string& name, std::int32_t value) {
    // The bytes are taken by hand, lowest first: 258 gives 02 01 00 00, and -1 gives FF FF FF FF.
    const auto v = static_cast<std::uint32_t>(value);
    const BYTE data[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                          static_cast<BYTE>(v >> 24)};
    return setValue(name, REG_DWORD, data, sizeof data);
}

bool TRegistryAccess::WriteBinary(const std::string& name, std::int32_t value) {
    // Only the low byte is kept: 300 is stored as 0x2C.
    const BYTE data = static_cast<BYTE>(value);
    return setValue(name, REG_BINARY, &data, 1);
}

bool TRegistryAccess::DeleteValue(const std::string& name) {
    if (current_ == nullptr) {
        LastError = ERROR_INVALID_HANDLE;
        return false;
    }
    if (changes_ != nullptr && refused(changes_->BeforeValueDeleted(root_, currentPath_, current_, name))) return false;
    LastError = RegDeleteValueW(current_, wide(name).c_str());
    return LastError == ERROR_SUCCESS;
}

bool TRegistryAccess::DeleteKey(const std::string& name) {
    if (current_ == nullptr) {
        LastError = ERROR_INVALID_HANDLE;
        return false;
    }
    if (changes_ != nullptr && refused(changes_->BeforeKeyDeleted(root_, currentPath_, name))) return false;
    LastError = RegDeleteKeyW(current_, wide(name).c_str());
    return LastError == ERROR_SUCCESS;
}

int TRegistryAccess::SubKeyCount() {
    DWORD count = 0;
    if (current_ == nullptr) {
        LastError = ERROR_INVALID_HANDLE;
        return -1;
    }
    LastError = RegQueryInfoKeyW(current_, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
    return LastError == ERROR_SUCCESS ? static_cast<int>(count) : -1;
}

int TRegistryAccess::ValueCount() {
    DWORD count = 0;
    if (current_ == nullptr) {
        LastError = ERROR_INVALID_HANDLE;
        return -1;
    }
    LastError = RegQueryInfoKeyW(current_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                                 nullptr, nullptr, nullptr);
    return LastError == ERROR_SUCCESS ? static_cast<int>(count) : -1;
}

} // namespace tarnwick
