// Runs that fail at every one of their changes in turn, against Wine's real disk and registry: a
// first installation, 2.0 over 1.0, and an uninstallation. After each failed run the files (names,
// bytes, attributes), registry values and shortcuts are exactly what they were before it, and the
// journal is gone. A run of the installer that was killed leaves its journal; the next run undoes it.
#include "cipher/myblowfish.h"
#include "engine/install_run.h"
#include "engine/transaction.h"
#include "engine/uninstall_run.h"
#include "package/package_writer.h"
#include "recording_host.h"
#include "support/test_files.h"
#include "support/win_temp_folder.h"
#include "support/wine_paths.h"
#include "zip/ziparchiver.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::string fixturePath(const std::string& name) {
    return test_support::wineDrivePath(std::string(TARNWICK_WIN_FIXTURES) + "/" + name);
}

using test_support::readFile;

std::string hex(const BYTE* data, DWORD size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (DWORD i = 0; i < size; ++i) out += {digits[data[i] >> 4], digits[data[i] & 15]};
    return out;
}

// Every value of key and its sub-keys, as "path\name" -> "type:bytes"; sub-keys without values
// show as "path\" -> "key".
void dumpKey(HKEY root, const std::string& path, std::map<std::string, std::string>& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    out[path + "\\"] = "key";
    for (DWORD i = 0;; ++i) {
        char name[1024];
        BYTE data[4096];
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        out[path + "\\" + name] = std::to_string(type) + ":" + hex(data, dataSize);
    }
    std::vector<std::string> subKeys;
    for (DWORD i = 0;; ++i) {
        char name[1024];
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subKeys.push_back(name);
    }
    RegCloseKey(key);
    for (const std::string& sub : subKeys) dumpKey(root, path + "\\" + sub, out);
}

class TransactionSweep : public ::testing::Test {
protected:
    void SetUp() override {
        unique_ = std::to_string(GetCurrentProcessId()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = test_support::systemTemporaryFolder() + "tw-sweep-" + unique_;
        for (const char* d : {"\\Setup", "\\Temp", "\\Programs", "\\Desktop", "\\Journal"})
            fs::create_directories(root_ + d);
        state_.setupFolder = root_ + "\\Setup";
        state_.temporaryFolder = root_ + "\\Temp\\";
        state_.destinationFolder = root_ + "\\Dest";
        state_.programFilesFolder = root_ + "\\PF";
        state_.programsMenuFolder = root_ + "\\Programs";
        state_.desktopFolder = root_ + "\\Desktop";
        state_.productName = "Sweep Product " + unique_;
        state_.publisherName = "TarnwickSweepTests";
        state_.userName = "Ann";
        state_.companyName = "Co";
        state_.programFolderName = "Sweep Product";
        state_.journalPath = root_ + "\\Journal\\product.journal";
        state_.transientRetryMs = 0; // a failure here is the test's own; nothing passes by waiting
        userKey_ = "Software\\TarnwickTests\\sweep" + unique_;

        TMyBlowfish cipher(nullptr);
        cipher.Setpassword(TMyBlowfish::kDefaultPassword);
        fs::copy_file(fixturePath("data.zip"), root_ + "\\Setup\\_setup", fs::copy_options::overwrite_existing);
        ASSERT_EQ(cipher.Encrypt_File((root_ + "\\Setup\\_setup").c_str()), TMyBlowfish::kDone);
        fs::rename(root_ + "\\Setup\\_setupBLW", root_ + "\\Setup\\_setup.dat");
        fs::remove(root_ + "\\Setup\\_setup");
        std::ofstream(root_ + "\\Setup\\setup.exe") << "setup program";
    }

    void TearDown() override {
        SetCurrentDirectoryA("C:\\");
        std::error_code ec;
        fs::remove_all(root_, ec);
        SHDeleteKeyA(HKEY_CURRENT_USER, userKey_.c_str());
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\" + state_.publisherName).c_str());
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "\\" + state_.productName).c_str());
    }

    // Version 1.0: three files in two folders, registry values, a shortcut.
    TPackage version1() const {
        TPackage p;
        p.header.productName = state_.productName;
        p.header.publisherName = state_.publisherName;
        p.header.itemCount = 3;
        p.header.mainItemNumber = 3;
        p.files = {
            {frFolder, 0, "[INSTALLDIR]"},
            {frFolder, 0, "[INSTALLDIR]\\docs"},
            {frFile, 1, "[INSTALLDIR]\\docs\\readme.txt"},
            {frFile, 2, "[INSTALLDIR]\\data.txt"},
            {frFile, 3, "[INSTALLDIR]\\app.exe"},
        };
        p.registry = {
            {rrKey, rvNone, "HKEY_CURRENT_USER\\" + userKey_ + "\\App", ""},
            {rrValue, rvString, "HKEY_CURRENT_USER\\" + userKey_ + "\\App\\Path", "[INSTALLDIR]"},
            {rrValue, rvNumber, "HKEY_CURRENT_USER\\" + userKey_ + "\\App\\Version", "1"},
        };
        p.shortcuts = {{"[INSTALLDIR]\\docs\\readme.txt", "Read Me"}};
        return p;
    }
    // Version 2.0: every file changed (other items in the old places), one added in a new folder,
    // a value changed and one added, a second shortcut.
    TPackage version2() const {
        TPackage p = version1();
        p.files = {
            {frFolder, 0, "[INSTALLDIR]"},
            {frFolder, 0, "[INSTALLDIR]\\docs"},
            {frFolder, 0, "[INSTALLDIR]\\plugins"},
            {frFile, 2, "[INSTALLDIR]\\docs\\readme.txt"},
            {frFile, 1, "[INSTALLDIR]\\data.txt"},
            {frFile, 3, "[INSTALLDIR]\\app.exe"},
            {frFile, 1, "[INSTALLDIR]\\plugins\\new.dll"},
        };
        p.registry.push_back({rrValue, rvString, "HKEY_CURRENT_USER\\" + userKey_ + "\\App\\Plugins",
                              "[INSTALLDIR]\\plugins"});
        p.registry[2].data = "2";
        p.shortcuts.push_back({"[INSTALLDIR]\\plugins\\new.dll", "Plug-in"});
        return p;
    }

    // Runs the installation of package; failAt 0: no failure.
    bool install(const TPackage& package, int failAt, TRunReport& report) {
        TRunState state = state_;
        state.itemCount = package.header.itemCount;
        state.mainItemNumber = package.header.mainItemNumber;
        state.fileRecordCount = static_cast<std::int32_t>(package.files.size());
        state.registryRecordCount = static_cast<std::int32_t>(package.registry.size());
        state.failAtChange = failAt;
        const std::vector<unsigned char> bytes = writePackage(package);
        {
            std::ofstream out(root_ + "\\Setup\\_setup.pkg", std::ios::binary);
            out << "package " << package.registry.size();
        }
        TMemoryByteSource source(bytes);
        TPackageReader reader(source);
        reader.ReadHeader();
        TRegistryAccess registry(HKEY_LOCAL_MACHINE);
        testing::RecordingHost host;
        TMyBlowfish cipher(nullptr);
        cipher.Setpassword(TMyBlowfish::kDefaultPassword);
        TZipArchiver archiver(nullptr);
        std::string mainProgram;
        report = TRunReport{};
        const bool completed = runInstallation(host, state, reader, registry, cipher, archiver, mainProgram, &report);
        SetCurrentDirectoryA("C:\\");
        return completed;
    }

    bool uninstall(const TPackage& package, int failAt, TRunReport& report) {
        TRunState state = state_;
        state.setupFolder = state.destinationFolder;
        state.itemCount = package.header.itemCount;
        state.fileRecordCount = static_cast<std::int32_t>(package.files.size());
        state.registryRecordCount = static_cast<std::int32_t>(package.registry.size());
        state.failAtChange = failAt;
        const std::vector<unsigned char> bytes = writePackage(package);
        TMemoryByteSource source(bytes);
        TPackageReader reader(source);
        reader.ReadHeader();
        TRegistryAccess registry(HKEY_LOCAL_MACHINE);
        testing::RecordingHost host;
        report = TRunReport{};
        runUninstallation(host, state, reader, registry, &report);
        SetCurrentDirectoryA("C:\\");
        return !report.undone;
    }

    // Files under the destination, the program folder and the desktop, with attributes and bytes;
    // the registry keys the runs write.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> s;
        for (const char* top : {"\\Dest", "\\Programs", "\\Desktop"}) {
            if (!fs::exists(root_ + top)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(root_ + top)) {
                const std::string path = entry.path().string();
                const DWORD attributes = GetFileAttributesA(path.c_str());
                s["file " + path] = std::to_string(attributes) + (entry.is_directory() ? "" : ":" + readFile(path));
            }
        }
        std::map<std::string, std::string> keys;
        dumpKey(HKEY_CURRENT_USER, userKey_, keys);
        dumpKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + state_.publisherName, keys);
        dumpKey(HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + state_.productName, keys);
        for (const auto& [k, v] : keys) s["key " + k] = v;
        return s;
    }

    // Fails a run at change 1, 2, ... until one completes; each failed run must leave the snapshot
    // as it was. Returns how many changes the completed run made.
    int sweep(const std::function<bool(int, TRunReport&)>& runFailingAt) {
        const std::map<std::string, std::string> before = snapshot();
        for (int k = 1;; ++k) {
            TRunReport report;
            if (runFailingAt(k, report)) {
                EXPECT_EQ(report.changes, k - 1) << "the run completed although change " << k << " was to fail";
                EXPECT_FALSE(fs::exists(state_.journalPath));
                return k - 1;
            }
            EXPECT_TRUE(report.undone && report.undoComplete) << "failing at change " << k;
            EXPECT_EQ(snapshot(), before) << "failing at change " << k;
            EXPECT_FALSE(fs::exists(state_.journalPath)) << "failing at change " << k;
            if (::testing::Test::HasFailure() || k > 500) return -1;
        }
    }

    std::string unique_, root_, userKey_;
    TRunState state_;
};

TEST_F(TransactionSweep, AFirstInstallationFailingAtAnyChangeLeavesNothing) {
    const int changes = sweep([&](int k, TRunReport& report) { return install(version1(), k, report); });
    EXPECT_GT(changes, 20);
    std::cout << "[ sweep    ] first installation: " << changes << " changes, each made to fail once\n";
    EXPECT_EQ(readFile(state_.destinationFolder + "\\app.exe"), "MZ pretend program");
}

TEST_F(TransactionSweep, AnUpgradeFailingAtAnyChangeLeavesTheOldVersion) {
    TRunReport report;
    ASSERT_TRUE(install(version1(), 0, report));
    // A read-only file of 1.0 is replaced too: its attribute comes back with it when undone.
    SetFileAttributesA((state_.destinationFolder + "\\data.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const int changes = sweep([&](int k, TRunReport& r) { return install(version2(), k, r); });
    EXPECT_GT(changes, 20);
    std::cout << "[ sweep    ] upgrade: " << changes << " changes, each made to fail once\n";
    EXPECT_EQ(readFile(state_.destinationFolder + "\\plugins\\new.dll"), "first item\r\n");
    // Nothing of the moved-aside files is left once the upgrade completed.
    for (const auto& entry : fs::recursive_directory_iterator(state_.destinationFolder))
        EXPECT_EQ(entry.path().string().find(".~tw"), std::string::npos) << entry.path().string();
}

TEST_F(TransactionSweep, AnUninstallationFailingAtAnyChangeLeavesTheProductInstalled) {
    TRunReport report;
    ASSERT_TRUE(install(version1(), 0, report));
    std::ofstream(state_.destinationFolder + "\\_setup.pkg") << "package copy";
    const int changes = sweep([&](int k, TRunReport& r) { return uninstall(version1(), k, r); });
    EXPECT_GT(changes, 10);
    std::cout << "[ sweep    ] uninstallation: " << changes << " changes, each made to fail once\n";
    // Only uninst.exe stays: the relocated copy removes it and the folder.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(state_.destinationFolder))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"uninst.exe"});
}

// A journal left by a run that stopped after some of its changes (as a kill leaves it) is undone
// by recoverJournal: the product is as it was before that run.
TEST_F(TransactionSweep, AJournalLeftByAStoppedRunIsUndoneByTheNextRun) {
    TRunReport report;
    ASSERT_TRUE(install(version1(), 0, report));
    const std::map<std::string, std::string> before = snapshot();
    // The journal and the changes of a run that stopped at its 15th change, then lost the rest.
    {
        TTransaction stopped(state_.journalPath, nullptr);
        ASSERT_TRUE(stopped.Begin());
        ASSERT_TRUE(stopped.MakeRoom(state_.destinationFolder + "\\app.exe"));
        ASSERT_TRUE(stopped.PlaceFile(state_.destinationFolder + "\\app.exe", [&] {
            std::ofstream(state_.destinationFolder + "\\app.exe") << "half of 2.0";
            return true;
        }));
        ASSERT_TRUE(stopped.CreateFolder(state_.destinationFolder + "\\plugins\\deep"));
        TRegistryAccess registry(HKEY_CURRENT_USER);
        registry.SetChangeObserver(&stopped);
        ASSERT_TRUE(registry.CreateKey(userKey_ + "\\App\\New\\Deeper"));
        ASSERT_TRUE(registry.OpenKey(userKey_ + "\\App"));
        ASSERT_TRUE(registry.WriteString("Version", "2"));
        ASSERT_TRUE(registry.DeleteValue("Path"));
        registry.SetChangeObserver(nullptr);
        // Neither committed nor rolled back: the handle closes as a killed process's would.
    }
    ASSERT_TRUE(fs::exists(state_.journalPath));
    std::vector<std::string> log;
    const TRecovery recovery =
        recoverJournal(state_.journalPath, [&](const std::string& line) { log.push_back(line); });
    EXPECT_TRUE(recovery.found);
    EXPECT_FALSE(recovery.completed);
    EXPECT_GT(recovery.undone, 5);
    EXPECT_EQ(recovery.notUndone, 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs::exists(state_.journalPath));
    EXPECT_FALSE(recoverJournal(state_.journalPath, nullptr).found);
}

} // namespace
} // namespace tarnwick
