// The seam on Linux and other POSIX systems. ANSI is Windows-1252, OEM is code page 437 and the
// locale order is the US English one, all from the tables generated under Wine. Paths arrive in
// UTF-8 with either separator and go to the file system with "/".
#include "zip/os/os.h"

#include "core/dos_time.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <utility>
#include <vector>

namespace tarnwick::zaos {
namespace {

#include "zip/os/posix_locale_tables.inc"

// Windows looks names up without regard to case; a volume named "data.Z01" must find the
// "data.z01" that another tool wrote. Only the last component is looked up that way.
// The path as given, in the system's encoding and separators.
std::string givenPath(const std::string& utf8Path) {
    // Turns every backslash into a slash and does nothing else: "vol\data.z01" becomes
    // "vol/data.z01", with no letter-case lookup.
    std::string path = utf8Path;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// If the path exists as given (lstat, so a dangling symbolic link counts too) or is empty, it is
// returned unchanged. Otherwise only its last component is searched for in its folder without
// regard to case, and the first entry that matches wins. For "vol/data.Z01" in a folder holding
// "data.z01", the result is "vol/data.z01". When nothing matches, the folder cannot be opened, or
// the path ends in a slash, the given path comes back.
std::string systemPath(const std::string& utf8Path) {
    const std::string path = givenPath(utf8Path);
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) == 0) return path;
    const std::size_t slash = path.find_last_of('/');
    // A name with no slash is looked up in ".", and "/x" in "/". Taking substr(0, 0) there would
    // give an empty folder name.
    const std::string folder = (slash == std::string::npos) ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = (slash == std::string::npos) ? path : path.substr(slash + 1);
    if (name.empty()) return path;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return path;
    std::string found = path;
    while (dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            found =
                (slash == std::string::npos) ? std::string(entry->d_name) : path.substr(0, slash + 1) + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Read-only is the one attribute a mode carries: no write bits, or the owner's back.
mode_t modeWithAttributes(mode_t mode, std::uint32_t attributes) {
    // The file-type bits are dropped so that chmod gets permission bits only. Read-only (0x01)
    // clears every write bit, and anything else adds only the owner's write bit: 0644 with 0x01
    // becomes 0444, and 0444 without it becomes 0644.
    mode &= 07777;
    if ((attributes & 0x01) != 0) return mode & static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    return mode | S_IWUSR;
}

// Owns the descriptor and closes it when destroyed. Each stream that openFile and createNewFile
// hand out is one of these.
class PosixFile final : public NativeFile {
public:
    // sizeAtOpen: the size a file opened for reading had when it was opened (-1: ask).
    explicit PosixFile(int fd, std::int64_t sizeAtOpen = -1) : fd_(fd), sizeAtOpen_(sizeAtOpen) {}
    ~PosixFile() override { ::close(fd_); }

    // Loops until count bytes have arrived, retrying calls interrupted by a signal. A return of 0
    // (end of file) or an error stops it, so a short total means either.
    std::size_t read(void* buffer, std::size_t count) override {
        std::size_t done = 0;
        auto* p = static_cast<char*>(buffer);
        while (done < count) {
            const ssize_t n = ::read(fd_, p + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
    // Same loop as read: a partial write is continued, and EINTR is retried.
    std::size_t write(const void* buffer, std::size_t count) override {
        std::size_t done = 0;
        const auto* p = static_cast<const char*>(buffer);
        while (done < count) {
            const ssize_t n = ::write(fd_, p + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
    // lseek returns the new offset, so any result other than position, including -1, is a failure.
    bool seek(std::int64_t position) override { return ::lseek(fd_, position, SEEK_SET) == position; }
    std::int64_t size() override {
        // Asked once per file that is added, right after opening it: the look that opened it
        // already knows.
        if (sizeAtOpen_ >= 0) return std::exchange(sizeAtOpen_, -1);
        // After the first call, and for files not opened for reading, the size comes from fstat.
        // This picks up writes made since opening; a failing fstat gives 0.
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    }
    bool truncate(std::int64_t newSize) override { return ::ftruncate(fd_, newSize) == 0; }
    void flushToDevice() override { ::fsync(fd_); }
    bool setDosDateTime(std::uint32_t dosDateTime) override {
        // The DOS value is local time. mktime with tm_isdst -1 lets the system decide whether
        // daylight saving applied on that date. Access and modification times are both set to the
        // result.
        const TCalendarTime c = calendarTimeOfDos(dosDateTime);
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        t.tm_isdst = -1;
        const std::time_t when = std::mktime(&t);
        if (when == static_cast<std::time_t>(-1)) return false;
        const timespec times[2] = {{when, 0}, {when, 0}};
        return ::futimens(fd_, times) == 0;
    }
    // Starts from the file's current mode, so that only the write bits change (see
    // modeWithAttributes).
    bool setAttributes(std::uint32_t attributes) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return false;
        return ::fchmod(fd_, modeWithAttributes(st.st_mode, attributes)) == 0;
    }

private:
    int fd_;
    std::int64_t sizeAtOpen_;
};

// The path as given first: finding a name in another letter case reads the folder, and is only
// needed when the name as given is not there.
bool statPath(const std::string& path, struct stat& st) {
    // stat follows symbolic links, so a link counts as what it points to. The case-insensitive
    // lookup runs only when the direct look fails.
    const std::string direct = givenPath(path);
    if (!direct.empty() && ::stat(direct.c_str(), &st) == 0) return true;
    return ::stat(systemPath(path).c_str(), &st) == 0;
}

std::uint32_t attributesOf(const struct stat& st) {
    // 0x10 marks a folder and 0x20 a plain file. 0x21 adds read-only, which is judged by the
    // owner's write bit alone.
    if (S_ISDIR(st.st_mode)) return 0x10;
    return (st.st_mode & S_IWUSR) == 0 ? 0x21 : 0x20;
}

TCalendarTime calendarTimeOf(const std::tm& t) {
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

bool modifiedDosDateTime(const struct stat& st, std::uint32_t& dosDateTime) {
    std::tm t{};
    const std::time_t when = st.st_mtime;
    // DOS dates start at 1980 (tm_year 80), so an earlier modification time leaves the time
    // unknown rather than wrapping.
    if (::localtime_r(&when, &t) == nullptr || t.tm_year < 80) return false;
    dosDateTime = dosDateTimeOf(calendarTimeOf(t));
    return true;
}

bool stdinIsTerminal() { return ::isatty(0) == 1; }

// The question goes to standard error so standard output stays free. End of input gives an empty
// answer, which each caller maps to its default.
std::string askLine(const std::string& question) {
    std::cerr << question << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return {};
    return line;
}

} // namespace

std::unique_ptr<NativeFile> openFile(const std::string& path, std::uint16_t mode, std::string& errorText) {
    int flags = O_RDONLY;
    // 0xFFFF is tested first because its low two bits are also set. The share bits have no effect
    // here.
    if (mode == 0xFFFF) {
        flags = O_RDWR | O_CREAT | O_TRUNC;
    } else if ((mode & 3) == 1) {
        flags = O_WRONLY;
    } else if ((mode & 3) == 2) {
        flags = O_RDWR;
    }
    // A file opened for reading is tried under the name as given first; looking for the name in
    // another letter case reads its folder. Writing never creates a second name of another case.
    int fd = -1;
    // Only reading tries the name as given. Writing goes through systemPath so that an existing
    // file in another letter case is reused.
    if (flags == O_RDONLY) {
        const std::string direct = givenPath(path);
        if (!direct.empty()) fd = ::open(direct.c_str(), O_RDONLY | O_CLOEXEC);
    }
    // 0666 matters only for the create mode and is narrowed by the process umask.
    if (fd < 0) fd = ::open(systemPath(path).c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        errorText = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    // Opening a folder read-only succeeds on POSIX, so the descriptor is checked and closed if it
    // is one.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        errorText = "Is a directory";
        ::close(fd);
        return nullptr;
    }
    // Only readers pass the size fstat just read. A writer's size would go stale at the first
    // write.
    return std::make_unique<PosixFile>(fd, flags == O_RDONLY ? static_cast<std::int64_t>(st.st_size) : -1);
}

std::unique_ptr<NativeFile> createNewFile(const std::string& path, bool* nameTaken) {
    // systemPath finds an entry of the name in another letter case, which O_EXCL then refuses.
    const int fd = ::open(systemPath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // EEXIST tells the caller that the name is taken; any other errno means the file could not
        // be made.
        if (nameTaken) *nameTaken = errno == EEXIST;
        return nullptr;
    }
    return std::make_unique<PosixFile>(fd);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && statPath(path, st) && !S_ISDIR(st.st_mode);
}

bool directoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && statPath(path, st) && S_ISDIR(st.st_mode);
}

// The 0777 permissions are reduced by the umask. A missing parent folder makes mkdir fail.
bool createDirectory(const std::string& path) { return ::mkdir(systemPath(path).c_str(), 0777) == 0; }

bool deleteFile(const std::string& path) { return ::unlink(systemPath(path).c_str()) == 0; }

std::uint32_t fileAttributes(const std::string& path) {
    struct stat st {};
    return path.empty() || !statPath(path, st) ? kInvalidAttributes : attributesOf(st);
}

bool setFileAttributes(const std::string& path, std::uint32_t attributes) {
    const std::string sysPath = systemPath(path);
    struct stat st {};
    if (::stat(sysPath.c_str(), &st) != 0) return false;
    return ::chmod(sysPath.c_str(), modeWithAttributes(st.st_mode, attributes)) == 0;
}

FileFacts fileFacts(const std::string& path) {
    FileFacts facts;
    struct stat st {};
    if (path.empty() || !statPath(path, st)) return facts;
    facts.attributes = attributesOf(st);
    facts.timeKnown = modifiedDosDateTime(st, facts.dosDateTime);
    return facts;
}

bool isRemovableDrive(const std::string&) { return false; }

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    // A current directory longer than 4095 bytes, or one that was removed, gives ".".
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
    return buffer.data();
}

std::string tempFolder() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The trailing slash is added so callers can append a name
    // directly.
    std::string folder = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string createTempFile(const std::string& folder, const std::string& prefix) {
    // mkstemp fills the six X characters and creates the file with owner-only access. It is closed
    // at once, and only its name is returned for the caller to open again.
    std::string pattern = systemPath(folder);
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    return name.data();
}

std::uint64_t availablePhysicalMemory() {
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Without an answer from sysconf, 256 MiB is assumed.
    if (pages <= 0 || pageSize <= 0) return 256u << 20;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Always US English, to match the rank tables this file includes.
std::uint32_t userDefaultLocaleId() { return 0x0409; }

int compareAnsi(const char* a, std::size_t lengthA, const char* b, std::size_t lengthB, bool ignoreCase) {
    // Each byte is mapped to its rank in the locale order, and the first differing rank decides.
    // When one text is a prefix of the other, the shorter sorts first: "ab" against "abc" gives
    // -1.
    const unsigned short* rank = ignoreCase ? kLocaleRankIgnoreCase : kLocaleRank;
    const std::size_t n = lengthA < lengthB ? lengthA : lengthB;
    for (std::size_t i = 0; i < n; ++i) {
        const int ra = rank[static_cast<unsigned char>(a[i])];
        const int rb = rank[static_cast<unsigned char>(b[i])];
        if (ra != rb) return ra < rb ? -1 : 1;
    }
    if (lengthA == lengthB) return 0;
    return lengthA < lengthB ? -1 : 1;
}

bool caselessSortKey(const char* text, std::size_t length, std::string& key) {
    // Two bytes a character: equal ranks, in order and in number, are what compareAnsi calls equal.
    key.resize(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned short rank = kLocaleRankIgnoreCase[static_cast<unsigned char>(text[i])];
        key[2 * i] = static_cast<char>(rank >> 8);
        key[2 * i + 1] = static_cast<char>(rank & 0xFF);
    }
    return true;
}

unsigned char ansiUpper(unsigned char c) { return kAnsiUpper[c]; }
unsigned char ansiLower(unsigned char c) { return kAnsiLower[c]; }
unsigned char oemToAnsi(unsigned char c) { return kOemToAnsi[c]; }
unsigned char ansiToOem(unsigned char c) { return kAnsiToOem[c]; }

DialogResult confirmBox(const std::string& text, DialogButtons buttons) {
    // Without a terminal on standard input, every kind answers the safe choice without printing.
    const bool ask = stdinIsTerminal();
    switch (buttons) {
    case DialogButtons::okCancel: {
        if (!ask) return DialogResult::cancel;
        const std::string a = askLine(text + " [o]k/[c]ancel: ");
        return (!a.empty() && (a[0] == 'o' || a[0] == 'O')) ? DialogResult::ok : DialogResult::cancel;
    }
    case DialogButtons::yesNoAllNoAll: {
        if (!ask) return DialogResult::no;
        const std::string a = askLine(text + "? [y]es/[n]o/[A]ll/[N]one: ");
        if (a == "y" || a == "Y") return DialogResult::yes;
        // Only capital A and N mean all and none; a lowercase "n", or anything unrecognised, is a
        // plain no.
        if (a == "A") return DialogResult::yesToAll;
        if (a == "N") return DialogResult::noToAll;
        return DialogResult::no;
    }
    case DialogButtons::abortRetryIgnore: {
        if (!ask) return DialogResult::abort;
        const std::string a = askLine(text + " [a]bort/[r]etry/[i]gnore: ");
        if (a == "r" || a == "R") return DialogResult::retry;
        if (a == "i" || a == "I") return DialogResult::ignore;
        return DialogResult::abort;
    }
    }
    // Reached only for a buttons value outside the enumeration.
    return DialogResult::cancel;
}

bool inputBox(const std::string& caption, const std::string& prompt, std::string& value) {
    if (!stdinIsTerminal()) return false;
    std::cerr << caption << '\n';
    std::cerr << prompt << std::flush;
    // The one input box asks for a password: the terminal does not echo it.
    termios saved{};
    // Echo is switched off only when the terminal settings could be read. The same saved settings
    // are restored before returning.
    const bool quiet = ::tcgetattr(0, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(0, TCSANOW, &silent);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (quiet) {
        ::tcsetattr(0, TCSANOW, &saved);
        // The user's Enter was not echoed, so the line break is printed by hand.
        std::cerr << '\n';
    }
    if (!read) return false;
    value = line;
    return true;
}

// On POSIX the arguments are already taken as UTF-8, so the bytes pass through unchanged.
std::string argumentText(char** argv, int index) { return argv[index]; }

std::string consoleText(const std::string& text) { return text; }

char32_t ansiCharOf(unsigned char byte) { return kAnsiToUnicode[byte]; }

std::vector<DirEntry> listDirectory(const std::string& folder) {
    std::vector<DirEntry> entries;
    // An empty folder means the current one. The folder name gets case lookup, but the entries are
    // reported as the system spells them.
    const std::string sysFolder = systemPath(folder.empty() ? std::string(".") : folder);
    DIR* dir = ::opendir(sysFolder.c_str());
    if (dir == nullptr) return entries;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // stat follows links. An entry whose target cannot be read, such as a dangling link, is
        // left out instead of failing the listing.
        if (::stat((sysFolder + "/" + name).c_str(), &st) != 0) continue;
        DirEntry e;
        e.name = name;
        e.attributes = S_ISDIR(st.st_mode) ? 0x10 : (0x20 | ((st.st_mode & S_IWUSR) == 0 ? 0x01 : 0));
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    return entries;
}

std::string fullPath(const std::string& path) {
    std::string p = path;
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    // A relative path is first joined to the current directory. ".." above the root stays at the
    // root. With current directory "/home", "a/../b/./c/" becomes "/home/b/c/". No case lookup
    // happens here.
    if (p.empty() || p[0] != '/') p = currentDirectory() + "/" + p;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        const std::string part = p.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    if (out.empty()) out = "/";
    // A trailing separator stays: it marks a folder.
    if (p.size() > 1 && p.back() == '/' && out != "/") out += '/';
    return out;
}

std::int64_t freeDriveSpace(const std::string& path) {
    std::string folder = systemPath(path);
    struct stat st {};
    // When the path is not an existing folder, for example a file about to be written, the free
    // space of its parent folder is measured.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        const std::size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
    }
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return -1;
    // f_bavail counts only blocks available to unprivileged users, in units of f_frsize.
    return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

bool setVolumeLabel(const std::string&, const std::string&) { return false; }

std::uint32_t currentDosDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // A clock failure or a year before 1980 gives the DOS value of a default TCalendarTime.
    if (::localtime_r(&now, &t) == nullptr || t.tm_year < 80) return dosDateTimeOf(TCalendarTime{});
    return dosDateTimeOf(calendarTimeOf(t));
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

// Differs between processes running at the same time, which keeps their temporary file names
// apart.
unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

} // namespace tarnwick::zaos
