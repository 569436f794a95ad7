// The folder list (a tree of one drive with opened, current and closed folder glyphs; a
// double-click enters a folder) and the drive selector.
#include "ui/control.h"

#include "core/ascii_text.h"
#include "ui/dpi.h"
#include "ui/form.h"
#include "win32/wide_text.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace tarnwick::ui {

namespace {

using win32::narrow;
using win32::wide;

// Both paths are widened first, so the lengths compared are counts of UTF-16 units. Two empty
// strings are equal without calling CompareStringW. Otherwise CompareStringW ignores case under
// the system locale, so SetDirectory treats "C:\Work" and "c:\work" as the same folder: it neither
// refills the list nor raises OnChange.
bool equalsNoCase(const std::string& a, const std::string& b) {
    const std::wstring wa = wide(a), wb = wide(b);
    return wa.size() == wb.size() && (wa.empty() || CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, wa.c_str(),
                                                                   static_cast<int>(wa.size()), wb.c_str(),
                                                                   static_cast<int>(wb.size())) == CSTR_EQUAL);
}

// A folder path without a trailing backslash, except for a drive's root ("c:\").
std::string normalFolder(const std::string& folder) {
    // GetFullPathNameW returns the length without the terminator on success, the size it needs
    // when the buffer is too small, and 0 on failure; the test below takes the result only in the
    // first case.
    wchar_t full[MAX_PATH * 2];
    DWORD n = GetFullPathNameW(wide(folder).c_str(), MAX_PATH * 2, full, nullptr);
    // When the call fails or the path does not fit, the folder is kept as given, unresolved.
    std::string path = (n > 0 && n < MAX_PATH * 2) ? narrow(std::wstring_view(full, n)) : folder;
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    // A bare "c:" that was kept unresolved becomes that drive's root.
    if (path.size() == 2 && path[1] == ':') path += '\\';
    return path;
}

// Small folder glyphs for the folder list: 0 opened, 1 current (opened, highlighted), 2 closed.
// Drawn in 96-DPI pixels from (x, y), grown to dpi.
void drawFolderGlyph(HDC dc, int x0, int y0, int glyph, int dpi) {
    // Only the offsets inside the glyph are scaled; the origin is already in device pixels. At 144
    // DPI, x(14) is x0 + 21.
    auto x = [&](int dx) { return x0 + scaleToDpi(dx, dpi); };
    auto y = [&](int dy) { return y0 + scaleToDpi(dy, dpi); };
    const COLORREF outline = RGB(128, 96, 0);
    const COLORREF body = glyph == 1 ? RGB(255, 255, 160) : RGB(240, 200, 80);
    // The pen is at least one pixel wide, whatever the DPI.
    HPEN pen = CreatePen(PS_SOLID, std::max(1, scaleToDpi(1, dpi)), outline);
    HBRUSH brush = CreateSolidBrush(body);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Rectangle(dc, x(0), y(2), x(6), y(5)); // tab
    Rectangle(dc, x(0), y(4), x(14), y(14));
    if (glyph != 2) {
        // The open flap, slanted forward.
        HBRUSH flap = CreateSolidBrush(glyph == 1 ? RGB(255, 255, 220) : RGB(255, 232, 150));
        // The flap brush is swapped back out before it is deleted, so a GDI object is never
        // deleted while the DC still has it selected.
        SelectObject(dc, flap);
        POINT pts[4] = {{x(3), y(7)}, {x(16), y(7)}, {x(13), y(14)}, {x(0), y(14)}};
        Polygon(dc, pts, 4);
        SelectObject(dc, brush);
        DeleteObject(flap);
    }
    // Only the current folder gets the dark mark inside its open flap.
    if (glyph == 1) {
        HBRUSH mark = CreateSolidBrush(RGB(0, 0, 160));
        RECT dot{x(6), y(9), x(10), y(12)};
        FillRect(dc, &dot, mark);
        DeleteObject(mark);
    }
    // The DC gets its own pen and brush back before the ones made here are deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

} // namespace

// Adds one combo item per letter set in the GetLogicalDrives mask, bit 0 being "a". Each item is
// "x:" or "x: [label]". Drive() and SetDrive() read only the first character, so the label suffix
// never affects them.
void TControl::fillDrives() {
    const DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((drives & (1u << i)) == 0) continue;
        std::string item = {static_cast<char>('a' + i), ':'};
        const std::string root = item + "\\";
        const UINT type = GetDriveTypeW(wide(root).c_str());
        wchar_t label[MAX_PATH] = L"";
        // Removable drives are not asked for their label: that would wait for a disk.
        if (type != DRIVE_REMOVABLE && type != DRIVE_CDROM &&
            GetVolumeInformationW(wide(root).c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0) &&
            label[0] != L'\0')
            item += " [" + narrow(label) + "]";
        // The temporary from wide(item) lives until the end of the full expression, so the pointer
        // stays valid while the combo copies the string.
        SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
    }
}

// The folder is normalised before the comparison so it matches the form stored in directory_.
// Setting the same folder again does nothing. Any real change, whether made by code or by the
// user, refills the list and raises OnChange.
void TControl::SetDirectory(const std::string& folder) {
    const std::string path = normalFolder(folder);
    if (equalsNoCase(path, directory_)) return;
    directory_ = path;
    refillDirectoryList();
    fire(OnChange);
}

// For a drive combo this is the first character of the selected item, which fillDrives made a
// lower-case letter. It is 0 when nothing is selected or the text would not fit the buffer. For a
// folder list it is the lowered first letter of a "x:" path, and 0 otherwise, for example for
// \\server\share paths.
char TControl::Drive() const {
    if (kind_ == TControlKind::DriveCombo) {
        const LRESULT index = SendMessageA(handle_, CB_GETCURSEL, 0, 0);
        if (index == CB_ERR) return 0;
        wchar_t text[MAX_PATH + 8] = L"";
        // The length check keeps CB_GETLBTEXT and its terminator inside text.
        if (SendMessageW(handle_, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) >= static_cast<LRESULT>(MAX_PATH + 8))
            return 0;
        SendMessageW(handle_, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return static_cast<char>(text[0]);
    }
    if (directory_.size() >= 2 && directory_[1] == ':') {
        return asciiLower(directory_[0]);
    }
    return 0;
}

// A drive combo selects the first item that starts with the letter; a letter with no item leaves
// the selection as it was. CB_SETCURSEL sends no CBN_SELCHANGE, so a change from code raises no
// OnChange here.
void TControl::SetDrive(char drive) {
    drive = asciiLower(drive);
    if (kind_ == TControlKind::DriveCombo) {
        const int count = static_cast<int>(SendMessageA(handle_, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[MAX_PATH + 8] = L"";
            if (SendMessageW(handle_, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(MAX_PATH + 8))
                continue;
            SendMessageW(handle_, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            if (text[0] == static_cast<wchar_t>(drive)) {
                SendMessageA(handle_, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                return;
            }
        }
        return;
    }
    // A folder list ignores 0 and the drive it is already on.
    if (drive == 0 || drive == Drive()) return;
    // The folder the process last used on that drive, or its root.
    SetDirectory(std::string{drive, ':'});
}

// Rebuilds dirEntries_ as the root, then each folder down to directory_, one level deeper each,
// then the sorted subfolders of directory_. For "c:\work\src" this gives "c:\" (level 0, opened),
// "work" (1, opened), "src" (2, current), then each subfolder (3, closed). The entries are built
// even before the window exists.
void TControl::refillDirectoryList() {
    dirEntries_.clear();
    std::string root;
    std::string rest;
    if (directory_.size() >= 3 && directory_[1] == ':') {
        root = directory_.substr(0, 3);
        rest = directory_.substr(3);
    } else {
        // \\server\share\...: the share is the root.
        size_t cut = directory_.find('\\', 2);
        if (cut != std::string::npos) cut = directory_.find('\\', cut + 1);
        root = directory_.substr(0, cut);
        rest = cut == std::string::npos ? "" : directory_.substr(cut + 1);
    }
    int level = 0;
    // The root is the current folder only when nothing follows it.
    dirEntries_.push_back({root, root, level, rest.empty() ? 1 : 0});
    std::string path = root;
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        const std::string name = rest.substr(start, end - start);
        // A backslash is added only where the path lacks one: a drive root already ends with one,
        // a share root does not.
        if (!path.empty() && path.back() != '\\') path += '\\';
        path += name;
        ++level;
        dirEntries_.push_back({path, name, level, end == rest.size() ? 1 : 0});
        start = end + 1;
    }
    // This is the last path entry, the current folder; the list selects it below.
    const int currentIndex = static_cast<int>(dirEntries_.size()) - 1;
    std::vector<std::string> subfolders;
    std::string pattern = directory_;
    // The prefix ends in exactly one backslash, so "c:\" + "x" and "c:\work\" + "x" both join
    // correctly.
    if (pattern.back() != '\\') pattern += '\\';
    const std::string prefix = pattern;
    pattern += '*';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(pattern).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
            if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
            subfolders.push_back(narrow(found.cFileName));
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // Sorting case-insensitively with lstrcmpiW makes the order independent of the order the file
    // system returns.
    std::sort(subfolders.begin(), subfolders.end(), [](const std::string& a, const std::string& b) {
        return lstrcmpiW(wide(a).c_str(), wide(b).c_str()) < 0;
    });
    for (const std::string& name : subfolders) dirEntries_.push_back({prefix + name, name, level + 1, 2});
    // Without a window only dirEntries_ changes.
    if (handle_ == nullptr) return;
    // Redraw stays off while the list is reset and refilled; it is turned back on and the list
    // invalidated so it paints once.
    SendMessageA(handle_, WM_SETREDRAW, FALSE, 0);
    SendMessageA(handle_, LB_RESETCONTENT, 0, 0);
    for (const TDirEntry& entry : dirEntries_)
        SendMessageW(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(entry.text).c_str()));
    SendMessageA(handle_, LB_SETCURSEL, static_cast<WPARAM>(currentIndex), 0);
    SendMessageA(handle_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(handle_, nullptr, TRUE);
}

// Row i is dirEntries_[i], because refillDirectoryList adds the list items in the same order. An
// itemID of -1 (an empty list that only draws focus) and any index past the entries draw nothing.
void TControl::HandleDrawItem(const DRAWITEMSTRUCT& item) {
    if (kind_ != TControlKind::DirectoryList || item.itemID == static_cast<UINT>(-1)) return;
    if (item.itemID >= dirEntries_.size()) return;
    const TDirEntry& entry = dirEntries_[item.itemID];
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int dpi = form_->Dpi();
    // Rows are indented 10 design pixels per level, plus 2. At 96 DPI a level-2 row puts its glyph
    // at left + 22 and its text 20 pixels further right.
    const int x = r.left + scaleToDpi(2 + entry.level * 10, dpi);
    drawFolderGlyph(dc, x, r.top + scaleToDpi(1, dpi), entry.glyph, dpi);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(dc, EffectiveFont());
    RECT text{x + scaleToDpi(20, dpi), r.top, r.right, r.bottom};
    DrawTextW(dc, wide(entry.text).c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
    // The focus rectangle covers the whole row.
    if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &r);
}

} // namespace tarnwick::ui
