// What a valid manifest turns into: the records in their fixed order, the items and their
// sharing, the uninstall entry's extra values. Read back through the package reader, as setup does.
#include "pack_fixtures.h"

#include "exclude_masks.h"
#include "manifest.h"
#include "package_plan.h"
#include "package/upgrade_plan.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::pack;
using packtest::TProductFolder;

// Writes text as the product's manifest, then reads and plans it, with both steps reporting into
// the same diagnostics. Default options carry no time clamp.
TBuildPlan planOf(const TProductFolder& product, const std::string& text, TDiagnostics& d, TPlanOptions options = {}) {
    const TManifest m = readManifest(text, product.manifest(text), d);
    return planPackage(m, options, d);
}

TEST(PackagePlan, TheFullManifestGivesRecordsInTheirFixedOrder) {
    TProductFolder product("plan");
    TDiagnostics d;
    const TBuildPlan plan = planOf(product, packtest::kFullManifest, d);
    std::ostringstream printed;
    // The printed diagnostics are attached to the assertions below, so a failure shows what the
    // manifest reader objected to.
    printDiagnostics(printed, d, "m", packtest::kFullManifest);
    ASSERT_FALSE(d.hasErrors()) << printed.str();
    EXPECT_EQ(d.warningCount(), 0u) << printed.str();

    const TPackage& p = plan.package;
    EXPECT_EQ(p.header.productName, "Tarnwick Sample");
    EXPECT_EQ(p.header.destinationTemplate, "[PROGRAMFILES]\\Tarnwick Sample");
    // Only the file name of "art/intro.jpg" is kept.
    EXPECT_EQ(p.header.pictureName, "intro.jpg");
    EXPECT_EQ(p.header.programFolderName, "Sample Tools");

    // Folders first, sorted so parents come first, the destination itself always; the empty
    // source folder logs and the [[folders]] entry with its parent; then files in manifest order,
    // a folder's files sorted; the readme installed twice shares its item; the main program has
    // its own item.
    const std::vector<TFileRecord> files = {
        {frFolder, 0, "[INSTALLDIR]"},
        {frFolder, 0, "[INSTALLDIR]\\copies"},
        {frFolder, 0, "[INSTALLDIR]\\data"},
        {frFolder, 0, "[INSTALLDIR]\\data\\cache"},
        {frFolder, 0, "[INSTALLDIR]\\docs"},
        {frFolder, 0, "[INSTALLDIR]\\logs"},
        {frFile, 1, "[INSTALLDIR]\\docs\\guide.txt"},
        {frFile, 2, "[INSTALLDIR]\\prog.exe"},
        {frFile, 3, "[INSTALLDIR]\\readme.txt"},
        {frFile, 4, "[INSTALLDIR]\\docs\\License.txt"},
        {frFile, 3, "[INSTALLDIR]\\copies\\readme.txt"},
    };
    // Item 0 marks folders, and file items are numbered from 1. From app, *.pdb and docs/api/ are
    // excluded and the rest sort as docs\guide.txt, prog.exe, readme.txt (items 1 to 3). LICENSE
    // becomes item 4 under its new name, and the second readme copy reuses item 3.
    EXPECT_EQ(p.files, files);
    // Four items cover five file records because the readme is shared. Main item 2 is prog.exe.
    EXPECT_EQ(p.header.itemCount, 4);
    EXPECT_EQ(p.header.mainItemNumber, 2);
    ASSERT_EQ(plan.items.size(), 4u);
    // plan.items is zero-based, so items[2] is item 3, the readme.
    EXPECT_EQ(plan.items[2].source.filename(), "readme.txt");

    const std::string sample = "HKEY_CURRENT_USER\\Software\\Example\\Sample";
    const std::string uninstall =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwick Sample";
    // readme "Read me\r\n" is 9 bytes, guide "A guide\r\n" 9, License "License text\n" 13, and
    // prog.exe the fake program plus 5000 bytes. The readme is counted once per installed copy.
    const std::uint64_t bytes = 9 + (packtest::fakeProgram(0x8664).size() + 5000) + 9 + 13 +
                                9; // guide, prog.exe, readme, License, readme again
    // HKCU and HKLM are written out in full. A key gets one key record before its first value,
    // even when several values follow: the sample key appears once ahead of its four values. The
    // uninstall entry comes last: version, publisher, main program as icon, the [uninstall] URLs,
    // and NoModify/NoRepair set to 1. Width's 4294967295 is kept as the signed 32-bit "-1".
    // EstimatedSize rounds up to whole KiB through (bytes + 1023) / 1024, so 1025 bytes give 2.
    const std::vector<TRegistryRecord> registry = {
        {rrKey, rvNone, sample + "\\Recent", ""},
        {rrKey, rvNone, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Example\\Sample", ""},
        {rrValue, rvString, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Example\\Sample\\(Default)", "[INSTALLDIR]"},
        {rrKey, rvNone, sample, ""},
        {rrValue, rvNumber, sample + "\\Width", "-1"},
        {rrValue, rvBinaryDigits, sample + "\\Flags", "00000101"},
        {rrValue, rvMultiString, sample + "\\Plugins", "[INSTALLDIR]\\plugins"},
        {rrValue, rvExpandString, sample + "\\DataDir", "%APPDATA%\\Tarnwick Sample"},
        {rrKey, rvNone, uninstall, ""},
        {rrValue, rvString, uninstall + "\\DisplayVersion", "2.4.1"},
        {rrValue, rvString, uninstall + "\\Publisher", "Example Software Ltd"},
        {rrValue, rvString, uninstall + "\\DisplayIcon", "[INSTALLDIR]\\prog.exe"},
        {rrValue, rvString, uninstall + "\\InstallLocation", "[INSTALLDIR]"},
        {rrValue, rvNumber, uninstall + "\\EstimatedSize", std::to_string((bytes + 1023) / 1024)},
        {rrValue, rvString, uninstall + "\\URLInfoAbout", "https://example.com/sample"},
        {rrValue, rvString, uninstall + "\\HelpLink", "https://example.com/support"},
        {rrValue, rvNumber, uninstall + "\\NoModify", "1"},
        {rrValue, rvNumber, uninstall + "\\NoRepair", "1"},
    };
    EXPECT_EQ(p.registry, registry);
    // The header's counts have to agree with the record vectors they describe.
    EXPECT_EQ(p.header.registryRecordCount, static_cast<std::int32_t>(registry.size()));
    EXPECT_EQ(p.header.fileRecordCount, static_cast<std::int32_t>(files.size()));
    // A shortcut record holds the target first, then the name.
    EXPECT_EQ(p.shortcuts, (std::vector<TShortcutRecord>{{"[INSTALLDIR]\\docs\\License.txt", "License"}}));
}

TEST(PackagePlan, SourceDateEpochClampsItemTimesAndOnlyLaterOnes) {
    TProductFolder product("epoch");
    const std::string text =
        "[product]\nname='P'\npublisher='Q'\ndestination='[PROGRAMFILES]\\P'\n"
        "[[files]]\nsource='LICENSE'\nto='[INSTALLDIR]'\n[[files]]\nsource='app/readme.txt'\nto='[INSTALLDIR]'\n";
    // The fixed file time TProductFolder gives every file, in seconds since the Unix epoch.
    const std::int64_t fixture = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::sys_days{std::chrono::year{2024} / 5 / 17}.time_since_epoch())
                                     .count();
    // LICENSE is moved past the clamp, while the readme keeps the fixture time, an hour before it.
    fs::last_write_time(product.root() / "LICENSE", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{
                                                        std::chrono::sys_days{std::chrono::year{2030} / 1 / 1}}));
    TDiagnostics d;
    // The clamp is one hour after the fixture time.
    const TBuildPlan plan = planOf(product, text, d, {fixture + 3600});
    ASSERT_FALSE(d.hasErrors());
    // Items follow [[files]] order: LICENSE (item 0) is pulled back to the clamp, and the readme,
    // already earlier, is left as it was.
    EXPECT_EQ(plan.items[0].modifiedUnix, fixture + 3600);
    EXPECT_EQ(plan.items[1].modifiedUnix, fixture);
}

TEST(PackagePlan, WithoutAnyFilesThereIsStillTheDestinationFolderRecord) {
    TProductFolder product("empty");
    TDiagnostics d;
    // A literal destination with no template is kept as written.
    const TBuildPlan plan = planOf(product, "[product]\nname='P'\npublisher='Q'\ndestination='C:\\Games\\P'\n", d);
    ASSERT_FALSE(d.hasErrors());
    EXPECT_EQ(plan.package.header.destinationTemplate, "C:\\Games\\P");
    EXPECT_EQ(plan.package.files, (std::vector<TFileRecord>{{frFolder, 0, "[INSTALLDIR]"}}));
    // With no main entry the main item number is 0.
    EXPECT_EQ(plan.package.header.mainItemNumber, 0);
}

TEST(PackagePlan, TheMainProgramKeepsAnItemOfItsOwnWhenItsSourceIsInstalledTwice) {
    TProductFolder product("main-item");
    // Setup takes the main program's path from the last file record using the main item: shared,
    // the copy under tools\ would become the main program.
    const std::string text = "[product]\nname='P'\npublisher='Q'\ndestination='[PROGRAMFILES]\\P'\n"
                             "main='[INSTALLDIR]\\prog.exe'\n"
                             "[[files]]\nsource='app/prog.exe'\nto='[INSTALLDIR]'\n"
                             "[[files]]\nsource='app/prog.exe'\nto='[INSTALLDIR]\\tools'\n";
    TDiagnostics d;
    const TBuildPlan plan = planOf(product, text, d);
    ASSERT_FALSE(d.hasErrors());
    EXPECT_EQ(plan.package.header.itemCount, 2);
    EXPECT_EQ(plan.package.header.mainItemNumber, 1);
    // The copy under tools gets item 2, so the last record using item 1 is the one in
    // [INSTALLDIR].
    EXPECT_EQ(plan.package.files.back(), (TFileRecord{frFile, 2, "[INSTALLDIR]\\tools\\prog.exe"}));
}

// isFolder tells the mask whether the path names a folder; matches is the expected answer.
struct TMaskCase {
    const char* mask;
    const char* path;
    bool isFolder;
    bool matches;
};

// scope = "user": the header's mark, the default destination under [LOCALAPPDATA], the uninstall
// entry under HKEY_CURRENT_USER, a setup.exe that asks for no elevation. "machine", written or
// not, is the package as it always was.
TEST(PackagePlan, AUserScopeMarksTheHeaderAndMovesTheEntryToTheUser) {
    // No destination is given, so the user scope supplies [LOCALAPPDATA]\Programs\P. LICENSE is
    // installed twice and both records share item 1.
    TProductFolder product("plan-user");
    const std::string user = "[product]\nname = 'P'\npublisher = 'Q'\nversion = '1.0'\nscope = 'user'\n"
                             "[[files]]\nsource = 'LICENSE'\nto = '[INSTALLDIR]'\n"
                             "[[files]]\nsource = 'LICENSE'\nto = '[LOCALAPPDATA]\\P Data'\n";
    TDiagnostics d;
    const TBuildPlan plan = planOf(product, user, d);
    std::ostringstream printed;
    printDiagnostics(printed, d, "m", user);
    ASSERT_FALSE(d.hasErrors()) << printed.str();
    const TPackageHeader& h = plan.package.header;
    EXPECT_EQ(h.destinationTemplate, "[LOCALAPPDATA]\\Programs\\P");
    // The scope travels in the header's reserved field, and productScopeOf reads it back from
    // there.
    EXPECT_EQ(h.reserved, kUserScopeMark);
    EXPECT_EQ(productScopeOf(h.reserved), TProductScope::user);
    EXPECT_TRUE(plan.identity.perUser);
    const std::string entry = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P";
    ASSERT_FALSE(plan.package.registry.empty());
    EXPECT_EQ(plan.package.registry.front(), (TRegistryRecord{rrKey, rvNone, entry, ""}));
    // The manifest has no [[registry]] entries, so every record belongs to the user's uninstall
    // entry.
    for (const TRegistryRecord& r : plan.package.registry) EXPECT_TRUE(r.keyPath.starts_with(entry)) << r.keyPath;
    EXPECT_EQ(packageVersion(plan.package), "1.0") << "an upgrade finds the version under the user's entry";
    EXPECT_TRUE(std::find(plan.package.files.begin(), plan.package.files.end(),
                          TFileRecord{frFile, 1, "[LOCALAPPDATA]\\P Data\\LICENSE"}) != plan.package.files.end());

    const std::string machine =
        "[product]\nname = 'P'\npublisher = 'Q'\nversion = '1.0'\ndestination = '[PROGRAMFILES]\\P'\n"
        "[[files]]\nsource = 'LICENSE'\nto = '[INSTALLDIR]'\n";
    std::string explicitMachine = machine;
    explicitMachine.insert(explicitMachine.find("destination"), "scope = 'machine'\n");
    TDiagnostics d1, d2;
    const TBuildPlan implied = planOf(product, machine, d1);
    const TBuildPlan written = planOf(product, explicitMachine, d2);
    ASSERT_FALSE(d1.hasErrors() || d2.hasErrors());
    // Writing scope = 'machine' changes nothing in the package compared with leaving it out.
    EXPECT_EQ(implied.package, written.package);
    EXPECT_EQ(implied.package.header.reserved, 0) << "what every earlier packager wrote";
    EXPECT_FALSE(written.identity.perUser);
    EXPECT_TRUE(implied.package.registry.front().keyPath.starts_with("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft"));
}

TEST(ExcludeMasks, NamesAtAnyDepthAnchoredPathsFoldersAndCase) {
    const TMaskCase cases[] = {
        {"*.pdb", "prog.pdb", false, true},
        {"*.pdb", "sub/deep/x.PDB", false, true},
        {"*.pdb", "prog.pdb.txt", false, false},
        {"docs/api/", "docs/api", true, true},
        {"docs/api/", "docs/api", false, false},      // a trailing '/' matches folders only
        {"docs/api/", "other/docs/api", true, false}, // a mask with '/' is anchored
        {"api/", "other/docs/api", true, true},       // one without is not
        {"docs/**/draft*", "docs/a/b/draft1.txt", false, true},
        {"docs/**/draft*", "docs/draft1.txt", false, true},
        {"docs/*/draft*", "docs/a/b/draft1.txt", false, false},
        {"?.txt", "a.txt", false, true},
        {"?.txt", "ab.txt", false, false},
        {"/tests", "tests", true, true},
    };
    // Paths use '/' and are relative to the source; x.PDB matching *.pdb shows that case is
    // ignored.
    for (const TMaskCase& c : cases)
        EXPECT_EQ(TExcludeMask(c.mask).matches(c.path, c.isFolder), c.matches) << c.mask << " against " << c.path;
}

} // namespace
