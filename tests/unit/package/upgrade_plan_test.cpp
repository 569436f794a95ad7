// Version order and what an upgrade removes: the installed version's files, folders, values, keys
// and shortcuts that the offered version no longer has, and nothing else.
#include "package/upgrade_plan.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Each case gives only the sign expected. The cases set the rules: missing components count as
// zero, so "1.2" equals "1.2.0" and "" equals "0"; components compare as numbers, so "1.9" comes
// before "1.10" and "05" equals "5"; a word component sorts after no component, and "beta" sorts
// before "rc".
TEST(UpgradePlan, VersionsCompareAsPackageManagersDo) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.0", "2.0", -1},
        {"2.0", "1.0", 1},
        {"1.9", "1.10", -1},
        {"1.2", "1.2.0", 0},
        {"1.2.0.1", "1.2", 1},
        {"10.0", "9.9.9", 1},
        {"1.0", "1.0", 0},
        {"1.0", "1.0.beta", -1},
        {"1.0.beta", "1.0.rc", -1},
        {"", "0", 0},
        {"2024.05.17", "2024.5.17", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int got = compareVersions(c.a, c.b);
        // Reduces any magnitude to -1, 0 or 1: a result of 7 gives 1 - 0 = 1, and a result of -3
        // gives 0 - 1 = -1.
        EXPECT_EQ((got > 0) - (got < 0), c.order);
    }
}

// Builds a package whose one registry entry is the DisplayVersion value under the Uninstall key
// named after productName, which is where packageVersion looks.
TPackage productVersion(const char* version) {
    TPackage p;
    p.header.productName = "Prod";
    p.registry.push_back(
        {rrValue, rvString,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Prod\\DisplayVersion", version});
    return p;
}

TEST(UpgradePlan, ThePackagesVersionIsItsUninstallEntrysDisplayVersion) {
    EXPECT_EQ(packageVersion(productVersion("2.4.1")), "2.4.1");
    TPackage other = productVersion("3.0");
    // The value still sits under the key for Prod, so once the product is called Other it is not
    // this package's entry and the version is empty.
    other.header.productName = "Other";
    EXPECT_EQ(packageVersion(other), "");
    EXPECT_EQ(packageVersion(TPackage{}), "");
}

TEST(UpgradePlan, ListsWhatOnlyTheInstalledVersionMade) {
    TPackage v1 = productVersion("1.0"), v2 = productVersion("2.0");
    v1.files = {{frFolder, 0, "[INSTALLDIR]"},
                {frFolder, 0, "[INSTALLDIR]\\data"},
                {frFolder, 0, "[INSTALLDIR]\\data\\old"},
                {frFolder, 0, "[INSTALLDIR]\\plugins"},
                {frFile, 1, "[INSTALLDIR]\\app.exe"},
                {frFile, 2, "[INSTALLDIR]\\lib1.dll"},
                {frFile, 3, "[INSTALLDIR]\\Readme.TXT"},
                {frFile, 4, "[INSTALLDIR]\\data\\old\\old.txt"},
                {frFile, 5, "[INSTALLDIR]\\plugins\\p.dll"},
                {frFile, kUntrackedItem, "[INSTALLDIR]\\settings.ini"}};
    v2.files = {{frFolder, 0, "[INSTALLDIR]"},
                {frFile, 1, "[INSTALLDIR]\\app.exe"},
                {frFile, 2, "[INSTALLDIR]\\lib2.dll"},
                {frFile, 3, "[INSTALLDIR]\\readme.txt"}, // renamed in letter case only: the same file
                {frFile, 4, "[INSTALLDIR]\\data\\new.txt"}};
    v1.registry.push_back({rrKey, rvNone, "HKEY_CURRENT_USER\\Software\\Prod\\Old", ""});
    v1.registry.push_back({rrKey, rvNone, "HKEY_CURRENT_USER\\Software\\Prod\\Kept", ""});
    // Of these three values only Dropped is planned for removal. Path survives because 2.0 has it
    // under a key path that differs only in letter case, and Nothing, with no value type, is not
    // listed at all.
    v1.registry.push_back({rrValue, rvString, "HKEY_CURRENT_USER\\Software\\Prod\\Kept\\Dropped", "x"});
    v1.registry.push_back({rrValue, rvString, "HKEY_CURRENT_USER\\Software\\Prod\\Kept\\Path", "[INSTALLDIR]"});
    v1.registry.push_back({rrValue, rvNone, "HKEY_CURRENT_USER\\Software\\Prod\\Kept\\Nothing", ""});
    v2.registry.push_back({rrKey, rvNone, "HKEY_CURRENT_USER\\Software\\Prod\\Kept", ""});
    v2.registry.push_back({rrValue, rvString, "HKEY_CURRENT_USER\\Software\\Prod\\kept\\PATH", "[INSTALLDIR]"});
    // The Readme shortcut stays because 2.0 has it with its target and name in other letter case;
    // only Library goes.
    v1.shortcuts = {{"[INSTALLDIR]\\Readme.TXT", "Read Me"}, {"[INSTALLDIR]\\lib1.dll", "Library"}};
    v2.shortcuts = {{"[INSTALLDIR]\\readme.txt", "read me"}};

    // The first folder is what [INSTALLDIR] expands to, as the expected paths show.
    const TPlaceholderFolders folders{"C:\\P", "C:\\Program Files", "C:\\Windows\\System32", "C:\\Windows"};
    const TUpgradeRemovals plan = planUpgradeRemovals(v1, folders, v2, folders);
    EXPECT_EQ(plan.files,
              (std::vector<std::string>{"C:\\P\\lib1.dll", "C:\\P\\data\\old\\old.txt", "C:\\P\\plugins\\p.dll"}));
    // data stays: 2.0 puts a file in it. Deepest first.
    EXPECT_EQ(plan.folders, (std::vector<std::string>{"C:\\P\\data\\old", "C:\\P\\plugins"}));
    ASSERT_EQ(plan.values.size(), 1u);
    EXPECT_EQ(plan.values[0].keyPath, "HKEY_CURRENT_USER\\Software\\Prod\\Kept\\Dropped");
    ASSERT_EQ(plan.keys.size(), 1u);
    EXPECT_EQ(plan.keys[0].keyPath, "HKEY_CURRENT_USER\\Software\\Prod\\Old");
    EXPECT_EQ(plan.shortcutNames, std::vector<std::string>{"Library"});
}

TEST(UpgradePlan, AnotherFolderLeavesTheWholeOldLocation) {
    TPackage v1 = productVersion("1.0"), v2 = productVersion("2.0");
    v1.files = v2.files = {{frFolder, 0, "[INSTALLDIR]"}, {frFile, 1, "[INSTALLDIR]\\app.exe"}};
    const TPlaceholderFolders old{"C:\\Apps\\Product", "C:\\Program Files", "", ""};
    const TPlaceholderFolders chosen{"D:\\Product", "C:\\Program Files", "", ""};
    // Every item of the old location is removed, app.exe too although 2.0 installs it again,
    // because 2.0's copy lands in D:\Product.
    const TUpgradeRemovals plan = planUpgradeRemovals(v1, old, v2, chosen);
    EXPECT_EQ(plan.files, std::vector<std::string>{"C:\\Apps\\Product\\app.exe"});
    EXPECT_EQ(plan.folders, std::vector<std::string>{"C:\\Apps\\Product"});
}

} // namespace
} // namespace tarnwick
