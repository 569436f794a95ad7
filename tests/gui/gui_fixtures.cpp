/*
 * Helpers shared by the GUI scenarios: registry strings through the shell's value functions,
 * recursive folder removal, a count of temporary folders, a pixel of the screen, and a check of
 * control placement against a table. A TSetupFolder is filled by Package, which writes the package
 * and a stored ZIP of its items through Enciphered, and remembers that package. Its destructor
 * then calls removeInstallation, which uses the remembered header to delete the uninstall entry,
 * the publisher's keys, the program folder and a destination below C:\Apps. samplePackage supplies
 * the header and file records most scenarios install.
 */
#include "gui_fixtures.h"

#include "cipher/myblowfish.h"
#include "package/package_writer.h"
#include "zip_fixture.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace gui {

std::string gSetupExe;

// Gives nullopt when the value is missing, does not fit the 1024-byte buffer, or is not of type
// REG_SZ.
std::optional<std::string> readString(HKEY root, const std::string& key, const std::string& name) {
    char buffer[1024] = "";
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    if (SHGetValueA(root, key.c_str(), name.c_str(), &type, buffer, &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    return std::string(buffer);
}

void writeString(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
    // The size counts the terminating null, so "abc" is stored as 4 bytes.
    SHSetValueA(root, key.c_str(), name.c_str(), REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}


bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Depth first: files are deleted and subfolders emptied before the folder itself is removed.
// Failures are ignored, so a folder that still holds a file it could not delete stays.
void removeTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Without this skip the search would recurse into the folder itself and its parent.
            if (name == "." || name == "..") continue;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                removeTree(path + "\\" + name);
            else
                DeleteFileA((path + "\\" + name).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

// Gives bare names, not paths; callers only compare how many there are before and after a run.
std::vector<std::string> temporaryFolders(const std::string& base) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((base + "\\TarnwickInstaller.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Reads the screen's device context, so the colour is whatever is on top at that point, not what
// the window itself drew.
COLORREF screenPixel(HWND window, int x, int y) {
    POINT at{x, y};
    ClientToScreen(window, &at);
    HDC dc = GetDC(nullptr);
    const COLORREF color = GetPixel(dc, at.x, at.y);
    ReleaseDC(nullptr, dc);
    return color;
}


void checkLayout(TChecks& checks, HWND form, int clientWidth, int clientHeight, std::initializer_list<TPlace> places) {
    RECT client{};
    GetClientRect(form, &client);
    checks.equal(std::to_string(client.right) + "x" + std::to_string(client.bottom),
                 std::to_string(clientWidth) + "x" + std::to_string(clientHeight), "client area");
    for (const TPlace& place : places) {
        HWND h = control(form, place.name);
        // A missing control counts as one failed check, and its place is not compared.
        if (!checks.check(h != nullptr, std::string("control ") + place.name)) continue;
        RECT r = windowRect(h);
        // windowRect is in screen coordinates; the RECT is mapped as its two corner POINTs into
        // the parent's client area. For example, screen 300,200 in a parent whose client origin is
        // at 128,141 becomes 172,59, as the tables give it.
        MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
        // Both sides are built as "left,top widthxheight" strings, so a failure prints the whole
        // place at once.
        const std::string got = std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                                std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
        const std::string expected = std::to_string(place.left) + "," + std::to_string(place.top) + " " +
                                     std::to_string(place.width) + "x" + std::to_string(place.height);
        checks.equal(got, expected, std::string("place of ") + place.name);
    }
}

// Empty when the value is missing; removeInstallation checks for that before joining a path onto
// it.
std::string commonFolder(const char* name) { return readString(HKEY_LOCAL_MACHINE, kShellFolders, name).value_or(""); }

std::string storedZip(const std::vector<std::pair<std::string, std::string>>& items);

tarnwick::TPackage samplePackage(const std::string& product, std::int32_t mainItem, const std::string& destination) {
    tarnwick::TPackage p;
    p.header.productName = product;
    p.header.publisherName = "Tarnwick Tests";
    p.header.destinationTemplate = destination;
    p.header.programFolderName = ""; // the product name stands in
    p.header.mainItemNumber = mainItem;
    // mainItem 0 gives a package with no items and no file records.
    p.header.itemCount = mainItem >= 1 ? 1 : 0;
    if (mainItem >= 1)
        p.files = {{tarnwick::frFolder, 0, "[INSTALLDIR]"}, {tarnwick::frFile, mainItem, "[INSTALLDIR]\\tool.exe"}};
    return p;
}

void TSetupFolder::Package(const tarnwick::TPackage& package, const std::string& signature) {
    std::vector<unsigned char> bytes = tarnwick::writePackage(package);
    // signature must hold at least kPackageSignatureSize bytes; they overwrite the start of the
    // written package.
    if (!signature.empty()) std::memcpy(bytes.data(), signature.data(), tarnwick::kPackageSignatureSize);
    Enciphered("_setup.pkg", std::string(bytes.begin(), bytes.end()));

    std::vector<std::pair<std::string, std::string>> items;
    // Item n is named "n.twi" and holds "item n"; itemCount 2 gives 1.twi "item 1" and 2.twi "item
    // 2".
    for (std::int32_t n = 1; n <= package.header.itemCount; ++n)
        items.emplace_back(std::to_string(n) + ".twi", "item " + std::to_string(n));
    Enciphered("_setup.dat", storedZip(items));
    // Kept so that the destructor's removeInstallation knows which keys and folders this package's
    // installation makes.
    package_ = package;
}

// The cipher writes its container beside the plain file as <plain>BLW when the plain name has no
// dot: the plain file is the container's name with its dot made an underscore.
void TSetupFolder::Enciphered(const std::string& name, const std::string& bytes, const char* key) {
    std::string plain = name;
    // For example, "_setup.pkg" is written as "_setup_pkg", the cipher makes "_setup_pkgBLW", and
    // that is moved to "_setup.pkg" before the plain file is deleted.
    std::replace(plain.begin(), plain.end(), '.', '_');
    File(plain, bytes);
    tarnwick::TMyBlowfish cipher(nullptr);
    cipher.Setpassword(key != nullptr ? key : tarnwick::TMyBlowfish::kDefaultPassword);
    cipher.Encrypt_File((path_ + "\\" + plain).c_str());
    // Replacing an existing file lets a scenario encipher the same name twice in one folder.
    MoveFileExA((path_ + "\\" + plain + "BLW").c_str(), (path_ + "\\" + name).c_str(), MOVEFILE_REPLACE_EXISTING);
    DeleteFileA((path_ + "\\" + plain).c_str());
}

void TSetupFolder::removeInstallation() {
    // A folder that was never given a package has nothing installed to remove.
    if (!package_) return;
    const tarnwick::TPackageHeader& h = package_->header;
    SHDeleteKeyA(HKEY_LOCAL_MACHINE,
                 ("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + h.productName).c_str());
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\" + h.publisherName + "\\" + h.productName).c_str());
    // Removes the publisher key only when it is empty, so other products under that publisher keep
    // theirs.
    SHDeleteEmptyKeyA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\" + h.publisherName).c_str());
    const std::string programs = commonFolder("Common Programs");
    // An empty program folder name falls back to the product name, as it does in samplePackage.
    const std::string folder = h.programFolderName.empty() ? h.productName : h.programFolderName;
    if (!programs.empty() && !folder.empty()) removeTree(programs + "\\" + folder);
    if (h.destinationTemplate.rfind("C:\\Apps\\", 0) == 0) removeTree(h.destinationTemplate);
}

// A ZIP archive of stored items, as the setup program reads its data archive; written by the archive
// tests' builder, which lists every record field by field.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& items) {
    // Method 0 is the ZIP "stored" method, so each item's bytes appear in the archive unchanged.
    tarnwick::test::FixtureArchive archive;
    for (const auto& [name, data] : items)
        archive.entries.push_back(
            {.name = name, .data = data, .method = 0, .dosTime = 0, .dosDate = 0x21, .versionNeeded = 10});
    return tarnwick::test::buildZip(archive);
}

} // namespace gui
