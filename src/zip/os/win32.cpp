// The seam on Windows. The component's texts are UTF-8: they cross to the wide (W) Win32 calls as
// UTF-16, so a name works whatever the machine's ANSI code page holds. Only the locale functions
// use the ANSI calls, on bytes of that code page.
#include "zip/os/os.h"

#include <windows.h>
#include <shellapi.h>

#include <io.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "core/utf8.h"

namespace tarnwick::zaos {
namespace {

// Both wide() and narrow() move text between char16_t and wchar_t one unit at a time, so they work
// only while the two types have the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 code units");

// Converts the component's UTF-8 to UTF-16 with toUtf16, then copies each char16_t into a wchar_t
// for the W calls.
std::wstring wide(const std::string& utf8) {
    const std::u16string utf16 = toUtf16(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

// Takes a null-terminated wide string, so the length comes from wcslen, and hands its UTF-16 units
// to toUtf8.
std::string narrow(const wchar_t* text) {
    return toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), std::wcslen(text)));
}

// Owns one open file handle and closes it when destroyed; openFile and createNewFile build it only
// after CreateFileW succeeded, so handle_ is never INVALID_HANDLE_VALUE.
class Win32File final : public NativeFile {
public:
    explicit Win32File(HANDLE handle) : handle_(handle) {}
    ~Win32File() override { CloseHandle(handle_); }

    // Loops until count bytes arrive, end of file (got == 0) or an error, and returns how many
    // bytes it got; a short count is the only sign of either stop.
    std::size_t read(void* buffer, std::size_t count) override {
        std::size_t done = 0;
        auto* p = static_cast<char*>(buffer);
        while (done < count) {
            // ReadFile takes a DWORD length, so each request is capped at 0x40000000 bytes; a 3
            // GiB read is asked for in three pieces.
            const DWORD ask = static_cast<DWORD>(count - done > 0x40000000 ? 0x40000000 : count - done);
            DWORD got = 0;
            if (!ReadFile(handle_, p + done, ask, &got, nullptr) || got == 0) break;
            done += got;
        }
        return done;
    }
    // Mirrors read(): pieces of at most 0x40000000 bytes, stopping on an error or a zero-byte
    // write and returning the bytes written so far.
    std::size_t write(const void* buffer, std::size_t count) override {
        std::size_t done = 0;
        const auto* p = static_cast<const char*>(buffer);
        while (done < count) {
            const DWORD ask = static_cast<DWORD>(count - done > 0x40000000 ? 0x40000000 : count - done);
            DWORD put = 0;
            if (!WriteFile(handle_, p + done, ask, &put, nullptr) || put == 0) break;
            done += put;
        }
        return done;
    }
    // Seeks from the file's start; the result tells only whether the pointer moved.
    bool seek(std::int64_t position) override {
        LARGE_INTEGER to;
        to.QuadPart = position;
        return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != 0;
    }
    // A failed query returns 0, the same as an empty file.
    std::int64_t size() override {
        LARGE_INTEGER s;
        return GetFileSizeEx(handle_, &s) ? s.QuadPart : 0;
    }
    // SetEndOfFile cuts or extends at the current pointer, so the seek must come first; the
    // pointer is left at newSize.
    bool truncate(std::int64_t newSize) override { return seek(newSize) && SetEndOfFile(handle_) != 0; }
    void flushToDevice() override { FlushFileBuffers(handle_); }
    // The high 16 bits are the DOS date and the low 16 the DOS time, the packing fileFacts and
    // currentDosDateTime produce; DOS stamps are local time, so the value is turned into UTC
    // before SetFileTime.
    bool setDosDateTime(std::uint32_t dosDateTime) override {
        FILETIME local, utc;
        if (!DosDateTimeToFileTime(static_cast<WORD>(dosDateTime >> 16), static_cast<WORD>(dosDateTime), &local))
            return false;
        if (!LocalFileTimeToFileTime(&local, &utc)) return false;
        // Creation, last-access and last-write times all get the same stamp.
        return SetFileTime(handle_, &utc, &utc, &utc) != 0;
    }
    bool setAttributes(std::uint32_t attributes) override {
        // SetFileInformationByHandle came with Windows Vista; looked up so the program still starts
        // on older systems, which set the attributes by name.
        using SetInformation = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
        // Looked up once; the function-local static keeps the pointer for every later call on any
        // file.
        static const auto set = reinterpret_cast<SetInformation>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetFileInformationByHandle")));
        // Returns false without the call, leaving callers to set the attributes by name instead.
        if (set == nullptr) return false;
        struct {
            LARGE_INTEGER creationTime, lastAccessTime, lastWriteTime, changeTime; // 0: unchanged
            DWORD fileAttributes;                                                  // 0: unchanged
        } basic{};
        // A zero attribute word would mean "unchanged" to the call, so no attributes becomes
        // FILE_ATTRIBUTE_NORMAL.
        basic.fileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
        // 0 is the FileBasicInfo class, whose layout the local struct copies: four times, then the
        // attribute word.
        constexpr int kFileBasicInfo = 0;
        return set(handle_, kFileBasicInfo, &basic, sizeof basic) != 0;
    }

private:
    HANDLE handle_;
};

// Reads GetLastError itself, so it must run right after the failing call, before anything else can
// change the error.
std::string lastErrorText() {
    wchar_t buffer[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, buffer, 512,
                   nullptr);
    // System messages end in a line break, which the loop below strips together with trailing
    // spaces.
    std::string text = narrow(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// The overwrite question needs four buttons (Yes, No, No to All, Yes to All), which no message
// box has; this builds a small dialog template in memory instead.
enum : int { kYes = 100, kNo, kNoToAll, kYesToAll };

INT_PTR CALLBACK overwriteDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // Returning TRUE lets the dialog manager put the focus on the default button, Yes.
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        // Only the four buttons and IDCANCEL, sent by Esc or the close box, end the dialog; other
        // commands go to the default handling.
        if ((id >= kYes && id <= kYesToAll) || id == IDCANCEL) {
            // Cancelling is answered as No, so closing the box never allows an overwrite.
            EndDialog(dialog, id == IDCANCEL ? kNo : id);
            return TRUE;
        }
    }
    return FALSE;
}

// Appends each UTF-16 unit as one WORD and then a terminating zero, the string form a dialog
// template expects.
void appendWide(std::vector<WORD>& t, const std::wstring& text) {
    for (wchar_t c : text) t.push_back(static_cast<WORD>(c));
    t.push_back(0);
}

// Counted in WORDs from the template's start, an odd size means the next item would begin off a
// four-byte boundary, which each item template needs.
void alignDword(std::vector<WORD>& t) {
    if (t.size() % 2 != 0) t.push_back(0);
}

// Lays out one item template: style, extended style, x, y, width, height, id, then the class as
// 0xFFFF followed by a predefined class atom, the text, and a zero count of creation data.
void appendItem(std::vector<WORD>& t, DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
                const std::wstring& text) {
    alignDword(t);
    t.push_back(LOWORD(style));
    t.push_back(HIWORD(style));
    t.push_back(0);
    t.push_back(0); // extended style
    for (short v : {x, y, cx, cy}) t.push_back(static_cast<WORD>(v));
    t.push_back(id);
    // The 0xFFFF marker makes the next word a class atom rather than a class name: 0x0080 is a
    // button, 0x0081 an edit field and 0x0082 a static text.
    t.push_back(0xFFFF);
    t.push_back(atom);
    appendWide(t, text);
    t.push_back(0); // no creation data
}

// The header of an in-memory dialog template: a centred modal frame of cx by cy dialog units
// with a caption, in the shell's dialog font, to be followed by its items.
std::vector<WORD> dialogHeader(WORD items, short cx, short cy, const std::wstring& caption) {
    // The items count written here must equal the number of appendItem calls that follow, or the
    // dialog manager reads past the items.
    std::vector<WORD> t;
    const DWORD style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.push_back(LOWORD(style));
    t.push_back(HIWORD(style));
    t.push_back(0);
    t.push_back(0); // extended style
    t.push_back(items);
    for (short v : {short(0), short(0), cx, cy}) t.push_back(static_cast<WORD>(v));
    t.push_back(0); // no menu
    t.push_back(0); // default class
    appendWide(t, caption);
    // DS_SETFONT requires a point size and a face name after the caption: 8 points here.
    t.push_back(8);
    appendWide(t, L"MS Shell Dlg");
    return t;
}

DialogResult overwriteDialog(const std::string& text) {
    // Five items: the question text and four buttons, all in a 260 by 80 frame.
    std::vector<WORD> t = dialogHeader(5, 260, 80, L"Confirm");
    appendItem(t, WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 8, 244, 40, 0xFFFF, 0x0082, wide(text));
    appendItem(t, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 8, 58, 56, 14, kYes, 0x0080, L"&Yes");
    appendItem(t, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 70, 58, 56, 14, kNo, 0x0080, L"&No");
    appendItem(t, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 132, 58, 56, 14, kNoToAll, 0x0080, L"No to &All");
    appendItem(t, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 194, 58, 58, 14, kYesToAll, 0x0080,
               L"Yes to A&ll");
    // The template is read during the modal call, so t must stay alive until the call returns, as
    // it does here.
    const INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()),
                                              nullptr, overwriteDialogProc, 0);
    // A failed DialogBoxIndirectParamW returns -1 and, like any unknown value, falls to No.
    switch (r) {
    case kYes: return DialogResult::yes;
    case kYesToAll: return DialogResult::yesToAll;
    case kNoToAll: return DialogResult::noToAll;
    default: return DialogResult::no;
    }
}

// The password box: an edit field that starts with the current text and gives back what the user
// typed when OK is chosen.
constexpr int kInputEdit = 110;

// The string pointer arrives in lParam only with WM_INITDIALOG, so it is stored in DWLP_USER for
// the later WM_COMMAND.
INT_PTR CALLBACK inputDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetDlgItemTextW(dialog, kInputEdit, wide(*reinterpret_cast<std::string*>(lParam)).c_str());
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        if (LOWORD(wParam) == IDOK) {
            auto* text = reinterpret_cast<std::string*>(GetWindowLongPtrW(dialog, DWLP_USER));
            // One more unit than the text length is needed for the terminator GetDlgItemTextW
            // writes.
            const int length = GetWindowTextLengthW(GetDlgItem(dialog, kInputEdit));
            std::wstring typed(static_cast<std::size_t>(length) + 1, L'\0');
            GetDlgItemTextW(dialog, kInputEdit, typed.data(), length + 1);
            *text = narrow(typed.c_str());
        }
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// Gives the "X:" prefix of a path such as "C:\data" and an empty string for relative or UNC paths.
std::string drivePart(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return {};
}

// An on-access scanner opens each new file for a moment, often without sharing, and a backup or an
// indexer does the same to files it reads: a sharing or lock violation is tried again for about
// ten seconds, backing off, before it counts.
template <class Operation>
auto retryWhileHeld(Operation operation) {
    // Waits double from 25 ms up to a 1000 ms ceiling: 25, 50, 100, 200, 400 and 800 ms reach 1575
    // ms, and nine waits of 1000 ms reach 10575 ms, so there are at most sixteen attempts.
    DWORD delay = 25, waited = 0;
    for (;;) {
        // The result must test false on failure, which is why the open below turns
        // INVALID_HANDLE_VALUE into nullptr.
        auto result = operation();
        // Taken straight after the attempt and set again before returning, so callers such as
        // openFile still read the error of the last attempt.
        const DWORD error = GetLastError();
        if (result || (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) || waited >= 10000) {
            SetLastError(error);
            return result;
        }
        Sleep(delay);
        waited += delay;
        delay = delay * 2 > 1000 ? 1000 : delay * 2;
    }
}

} // namespace

// mode 0xFFFF creates or empties the file for reading and writing with others allowed only to
// read; any other mode takes its access from the low two bits and its sharing from bits 4 to 7.
std::unique_ptr<NativeFile> openFile(const std::string& path, std::uint16_t mode, std::string& errorText) {
    DWORD access = GENERIC_READ;
    DWORD creation = OPEN_EXISTING;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (mode == 0xFFFF) {
        access = GENERIC_READ | GENERIC_WRITE;
        creation = CREATE_ALWAYS;
        share = FILE_SHARE_READ;
    } else {
        // Low bits 0 read, 1 write, 2 read and write; 3 keeps read only. Mode 0x22 opens for
        // reading and writing and lets others read.
        if ((mode & 3) == 1) access = GENERIC_WRITE;
        if ((mode & 3) == 2) access = GENERIC_READ | GENERIC_WRITE;
        // 0x10 lets no one else in, 0x20 lets others read, 0x30 lets others write, anything else
        // allows both.
        switch (mode & 0xF0) {
        case 0x10: share = 0; break;
        case 0x20: share = FILE_SHARE_READ; break;
        case 0x30: share = FILE_SHARE_WRITE; break;
        default: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
        }
    }
    const std::wstring widePath = wide(path);
    HANDLE h = retryWhileHeld([&] {
        HANDLE opened = CreateFileW(widePath.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
        return opened == INVALID_HANDLE_VALUE ? nullptr : opened;
    });
    if (h == nullptr) {
        errorText = lastErrorText();
        return nullptr;
    }
    return std::make_unique<Win32File>(h);
}

// CREATE_NEW fails when the name is in use, and *nameTaken, if given, says whether that was the
// reason, so a caller can try another name; there is no retry here.
std::unique_ptr<NativeFile> createNewFile(const std::string& path, bool* nameTaken) {
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (nameTaken) *nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return nullptr;
    }
    return std::make_unique<Win32File>(h);
}

bool fileExists(const std::string& path) {
    const DWORD a = GetFileAttributesW(wide(path).c_str());
    // An empty path is never a file, whatever GetFileAttributesW answers.
    return !path.empty() && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool directoryExists(const std::string& path) {
    const DWORD a = GetFileAttributesW(wide(path).c_str());
    return !path.empty() && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool createDirectory(const std::string& path) { return CreateDirectoryW(wide(path).c_str(), nullptr) != 0; }
bool deleteFile(const std::string& path) {
    const std::wstring widePath = wide(path);
    return retryWhileHeld([&] { return DeleteFileW(widePath.c_str()) != 0; });
}
// On failure this is INVALID_FILE_ATTRIBUTES, all bits set, which callers must check before
// testing bits.
std::uint32_t fileAttributes(const std::string& path) { return GetFileAttributesW(wide(path).c_str()); }
bool setFileAttributes(const std::string& path, std::uint32_t attributes) {
    const std::wstring widePath = wide(path);
    return retryWhileHeld([&] { return SetFileAttributesW(widePath.c_str(), attributes) != 0; });
}

FileFacts fileFacts(const std::string& path) {
    FileFacts facts;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // If the attributes cannot be read, the FileFacts comes back as default-constructed.
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return facts;
    facts.attributes = data.dwFileAttributes;
    FILETIME local;
    WORD date = 0, time = 0;
    // The write time is stored as UTC and DOS stamps hold local time; if a step fails, as for a
    // time DOS cannot express, timeKnown stays false and only the attributes are filled.
    if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToDosDateTime(&local, &date, &time)) {
        facts.timeKnown = true;
        facts.dosDateTime = (static_cast<std::uint32_t>(date) << 16) | time;
    }
    return facts;
}

bool isRemovableDrive(const std::string& path) {
    const std::string drive = drivePart(path);
    if (drive.empty()) return false;
    // GetDriveTypeW needs a root with a trailing backslash, as in "C:\".
    return GetDriveTypeW(wide(drive + "\\").c_str()) == DRIVE_REMOVABLE;
}

std::string currentDirectory() {
    // The buffer starts zeroed, so a call that writes nothing gives an empty string.
    wchar_t buffer[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH + 1, buffer);
    return narrow(buffer);
}

std::string tempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, buffer);
    return narrow(buffer);
}

std::string createTempFile(const std::string& folder, const std::string& prefix) {
    wchar_t buffer[MAX_PATH + 1] = {};
    // Unique number 0 makes GetTempFileNameW pick a name and create the empty file, so it exists
    // once this returns; failure gives an empty string.
    if (GetTempFileNameW(wide(folder).c_str(), wide(prefix).c_str(), 0, buffer) == 0) return {};
    return narrow(buffer);
}

std::uint64_t availablePhysicalMemory() {
    MEMORYSTATUSEX status;
    // GlobalMemoryStatusEx requires dwLength to be set before the call.
    status.dwLength = sizeof status;
    // On failure the estimate is 256u << 20, that is 268,435,456 bytes.
    if (!GlobalMemoryStatusEx(&status)) return 256u << 20;
    return status.ullAvailPhys;
}

std::uint32_t userDefaultLocaleId() { return GetUserDefaultLCID(); }

int compareAnsi(const char* a, std::size_t lengthA, const char* b, std::size_t lengthB, bool ignoreCase) {
    const int r = CompareStringA(LOCALE_USER_DEFAULT, ignoreCase ? NORM_IGNORECASE : 0, a, static_cast<int>(lengthA), b,
                                 static_cast<int>(lengthB));
    // CompareStringA answers 1, 2 or 3 for less, equal or greater, so subtracting CSTR_EQUAL gives
    // -1, 0 or 1; a failed call returns 0 and so gives -2.
    return r - CSTR_EQUAL;
}

bool caselessSortKey(const char* text, std::size_t length, std::string& key) {
    // The locale's own sort key: comparing two keys byte by byte gives what CompareStringA gives
    // for their texts, ligatures, ignorable characters and all.
    if (length == 0 || length > 0x7FFFFFFF) return false;
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    const int n = static_cast<int>(length);
    // The first call with a null buffer only asks for the key's size; the second fills a buffer of
    // that size.
    const int size = LCMapStringA(LOCALE_USER_DEFAULT, flags, text, n, nullptr, 0);
    if (size <= 0) return false;
    key.resize(static_cast<std::size_t>(size));
    const int written = LCMapStringA(LOCALE_USER_DEFAULT, flags, text, n, key.data(), size);
    if (written <= 0) return false;
    key.resize(static_cast<std::size_t>(written));
    return true;
}

unsigned char ansiUpper(unsigned char c) {
    char s[2] = {static_cast<char>(c), 0};
    // A length of 1 converts just the one byte under the ANSI code page's rules.
    CharUpperBuffA(s, 1);
    return static_cast<unsigned char>(s[0]);
}

unsigned char ansiLower(unsigned char c) {
    char s[2] = {static_cast<char>(c), 0};
    CharLowerBuffA(s, 1);
    return static_cast<unsigned char>(s[0]);
}

unsigned char oemToAnsi(unsigned char c) {
    char s = static_cast<char>(c);
    // Converts the byte in place, one byte long; ansiToOem does the reverse mapping the same way.
    OemToCharBuffA(&s, &s, 1);
    return static_cast<unsigned char>(s);
}

unsigned char ansiToOem(unsigned char c) {
    char s = static_cast<char>(c);
    CharToOemBuffA(&s, &s, 1);
    return static_cast<unsigned char>(s);
}

// Only the four-way overwrite question needs the built dialog; every other button set goes to a
// message box.
DialogResult confirmBox(const std::string& text, DialogButtons buttons) {
    if (buttons == DialogButtons::yesNoAllNoAll) return overwriteDialog(text);
    // Buttons other than abortRetryIgnore get OK and Cancel.
    UINT type = MB_OKCANCEL;
    if (buttons == DialogButtons::abortRetryIgnore) type = MB_ABORTRETRYIGNORE;
    // MB_TASKMODAL with no owner window disables the thread's own top-level windows while the box
    // is up.
    const int r = MessageBoxW(nullptr, wide(text).c_str(), L"Confirm", type | MB_ICONQUESTION | MB_TASKMODAL);
    switch (r) {
    case IDOK: return DialogResult::ok;
    case IDYES: return DialogResult::yes;
    case IDNO: return DialogResult::no;
    case IDRETRY: return DialogResult::retry;
    case IDIGNORE: return DialogResult::ignore;
    case IDABORT: return DialogResult::abort;
    case IDCANCEL: return DialogResult::cancel;
    // MessageBoxW returns 0 on failure, which counts as Abort or Cancel, the safe refusal for each
    // button set.
    default: return buttons == DialogButtons::abortRetryIgnore ? DialogResult::abort : DialogResult::cancel;
    }
}

// value is changed only when the user chooses OK; the return says which happened.
bool inputBox(const std::string& caption, const std::string& prompt, std::string& value) {
    std::vector<WORD> t = dialogHeader(4, 220, 66, wide(caption));
    appendItem(t, WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 8, 204, 10, 0xFFFF, 0x0082, wide(prompt));
    appendItem(t, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8, 22, 204, 12, kInputEdit, 0x0081,
               L"");
    appendItem(t, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 44, 54, 14, IDOK, 0x0080, L"OK");
    appendItem(t, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 158, 44, 54, 14, IDCANCEL, 0x0080, L"Cancel");
    // The dialog edits a copy, so a cancelled box leaves value as it was.
    std::string edited = value;
    const INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()),
                                              nullptr, inputDialogProc, reinterpret_cast<LPARAM>(&edited));
    if (r != IDOK) return false;
    value = edited;
    return true;
}

char32_t ansiCharOf(unsigned char byte) {
    const char c = static_cast<char>(byte);
    wchar_t w[2] = {};
    // MB_ERR_INVALID_CHARS makes a byte with no mapping, such as a lead byte of a double-byte code
    // page, fail; anything but exactly one unit gives 0.
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &c, 1, w, 2) != 1) return 0;
    return static_cast<char32_t>(w[0]);
}

std::vector<DirEntry> listDirectory(const std::string& folder) {
    std::vector<DirEntry> entries;
    // An empty folder means the current directory: "" becomes ".\*" and "C:\data" becomes
    // "C:\data\*".
    std::string pattern = folder.empty() ? std::string(".") : folder;
    if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += "*";
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(wide(pattern).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::string name = narrow(data.cFileName);
        // In a do-while, continue still runs the FindNextFileW condition, so skipping "." and ".."
        // does not stall the loop.
        if (name == "." || name == "..") continue;
        entries.push_back({name, data.dwFileAttributes});
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return entries;
}

std::string fullPath(const std::string& path) {
    // Four times MAX_PATH leaves room for long full paths.
    wchar_t buffer[MAX_PATH * 4] = {};
    const DWORD n =
        GetFullPathNameW(wide(path.empty() ? std::string(".") : path).c_str(), MAX_PATH * 4, buffer, nullptr);
    // A result n at or over the buffer size is the length that would be needed, so that case, like
    // failure, returns the input unchanged.
    if (n == 0 || n >= MAX_PATH * 4) return path;
    return narrow(buffer);
}

std::int64_t freeDriveSpace(const std::string& path) {
    // A drive path becomes its root, "D:\x\y.zip" giving "D:\"; any other path is cut after its
    // last separator, so "\\srv\share\dir\f" gives "\\srv\share\dir\".
    std::string root = fullPath(path);
    if (root.size() >= 2 && root[1] == ':') {
        root = root.substr(0, 2) + "\\";
    } else {
        const std::size_t slash = root.find_last_of("\\/");
        if (slash != std::string::npos) root = root.substr(0, slash + 1);
    }
    ULARGE_INTEGER available;
    // The first output is the space the calling user may use, and -1 marks failure.
    if (!GetDiskFreeSpaceExW(wide(root).c_str(), &available, nullptr, nullptr)) return -1;
    return static_cast<std::int64_t>(available.QuadPart);
}

bool setVolumeLabel(const std::string& path, const std::string& label) {
    const std::string drive = drivePart(path);
    if (drive.empty()) return false;
    // The label goes to the drive's root, as in "C:\"; a path with no drive letter returns false
    // before this.
    return SetVolumeLabelW(wide(drive + "\\").c_str(), wide(label).c_str()) != 0;
}

std::uint32_t currentDosDateTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME file;
    WORD date = 0, time = 0;
    // If the clock cannot be converted, the stamp falls back to the smallest valid DOS value: day
    // field 1, month field 1, year offset 0, time 0.
    if (!SystemTimeToFileTime(&now, &file) || !FileTimeToDosDateTime(&file, &date, &time))
        return (1u << 21) | (1u << 16);
    return (static_cast<std::uint32_t>(date) << 16) | time;
}

std::string argumentText(char** argv, int index) {
    // main's argv went through the ANSI code page, which loses what it cannot hold; the wide
    // command line has every character.
    int count = 0;
    // index must be valid in argv; argv's text is kept if the wide command line cannot be split or
    // has fewer entries than index.
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string text = argv[index];
    if (arguments != nullptr && index < count) text = narrow(arguments[index]);
    // The array from CommandLineToArgvW is one LocalAlloc block and is freed with LocalFree.
    if (arguments != nullptr) LocalFree(arguments);
    return text;
}

// The ANSI code page, as this tool's output always was: names it holds print as before, others
// as "?" (never a look-alike: "Ω" is not "O").
std::string consoleText(const std::string& text) {
    // An empty text gives an empty result, since the size query then returns 0.
    const std::wstring w = wide(text);
    const DWORD flags = WC_NO_BEST_FIT_CHARS;
    // The first call only sizes the output; WC_NO_BEST_FIT_CHARS with "?" as the default character
    // gives the "?" replacement described above.
    const int n = WideCharToMultiByte(CP_ACP, flags, w.data(), static_cast<int>(w.size()), nullptr, 0, "?", nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, flags, w.data(), static_cast<int>(w.size()), out.data(), n, "?", nullptr);
    return out;
}
// Wraps _isatty for a C runtime descriptor, such as 1 for standard output.
bool isTerminal(int fd) { return _isatty(fd) != 0; }

unsigned long processId() { return GetCurrentProcessId(); }

} // namespace tarnwick::zaos
