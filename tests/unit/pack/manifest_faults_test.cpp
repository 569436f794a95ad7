// One row per validation rule: a manifest with one fault, the message it must give and the line
// and column it must point at. Every row also checks that nothing else is reported as an error,
// so a rule that fires on valid input shows up here too.
#include "pack_fixtures.h"

#include "manifest.h"
#include "package_plan.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::pack;
using packtest::TProductFolder;

// One row of kCases; rule doubles as the test's name once INSTANTIATE_TEST_SUITE_P turns it into
// an identifier.
struct TFaultCase {
    const char* rule;
    std::string productLine; // line 5, inside [product]
    std::string tail;        // from line 10 on
    // The 1-based line and column the diagnostic must carry; the layout built by manifestText
    // fixes which line each part lands on.
    int line;
    int column;
    std::string message; // a part of the message
    // A warning row must find its fault as a warning and also leave the error count at zero.
    TSeverity severity = TSeverity::error;
    std::string name = "P";
};

std::string manifestText(const TFaultCase& c) {
    return "[product]\nname = '" + c.name + "'\npublisher = 'Q'\ndestination = '[PROGRAMFILES]\\P'\n" +
           (c.productLine.empty() ? "#" : c.productLine) +
           "\n[[files]]\nsource = 'app'\nto = '[INSTALLDIR]'\nexclude = ['*.pdb', 'docs/api/']\n" + c.tail;
}

// Declared before kCases because constants in one file are initialised in declaration order, and
// the rows copy them. k300 is a product name over the 255 characters of a key name; k600 is a
// registry text over the 511 bytes a field holds.
const std::string k300(300, 'n');
const std::string k600(600, 'd');

const TFaultCase kCases[] = {
    {"syntax, with the hint about backslashes", "", "[[files]]\nsource = \"app\\docs\"\n", 11, 15, "escape"},
    {"unknown key, with the near one", "", "[[registry]]\nkey = 'HKCU\\Software\\X'\nnmae = 'v'\n", 12, 1,
     "unknown key 'nmae' in [[registry]]; did you mean 'name'?"},
    {"unknown key, with the allowed ones", "", "[[folders]]\nwhere = 'x'\npath = '[INSTALLDIR]\\x'\n", 11, 1,
     "allowed keys: path"},
    {"unknown table", "", "[shortcut]\nname = 'x'\n", 10, 2, "did you mean 'shortcuts'?"},
    {"required key", "", "[[shortcuts]]\nname = 'X'\n", 10, 1, "this [[shortcuts]] entry has no 'target'"},
    {"wrong TOML type", "", "[[registry]]\nkey = 'HKCU\\Software\\X'\nname = 'W'\nkind = 'number'\ndata = '800'\n", 14,
     8, "'data' of a number value must be an integer, not a string"},
    {"missing source, near name", "", "[[files]]\nsource = 'app/redme.txt'\nto = '[INSTALLDIR]\\x'\n", 11, 10,
     "source 'app/redme.txt' does not exist (looked for"},
    {"missing source, letter case", "", "[[files]]\nsource = 'app/README.txt'\nto = '[INSTALLDIR]\\x'\n", 11, 10,
     "letter case"},
    {"missing picture", "picture = 'art/intro.gif'", "", 5, 11, "picture 'art/intro.gif' does not exist"},
    {"side file named as one of setup's own", "readme = 'stubs/x64/setup.exe'", "", 5, 10,
     "readme cannot be named setup.exe, which setup itself uses"},
    {"rename on a folder", "", "[[files]]\nsource = 'app/docs'\nto = '[INSTALLDIR]\\x'\nrename = 'y'\n", 13, 10,
     "'rename' applies to a single file, but 'app/docs' is a folder"},
    {"exclude on a file", "", "[[files]]\nsource = 'LICENSE'\nto = '[INSTALLDIR]\\x'\nexclude = ['*.txt']\n", 13, 12,
     "'exclude' applies to a folder, but 'LICENSE' is a file"},
    {"nothing left after exclusion", "", "[[files]]\nsource = 'app/docs'\nto = '[INSTALLDIR]\\d'\nexclude = ['*']\n",
     11, 10, "'app/docs' has no files left after its exclude masks"},
    {"exclude mask matching nothing", "",
     "[[files]]\nsource = 'app/docs'\nto = '[INSTALLDIR]\\d'\nexclude = ['*.pbd']\n", 13, 12,
     "exclude mask '*.pbd' matched nothing in 'app/docs'", TSeverity::warning},
    {"destination without a placeholder", "", "[[files]]\nsource = 'LICENSE'\nto = 'C:\\Notepad'\n", 12, 6,
     "destination 'C:\\Notepad' must start with [INSTALLDIR], [PROGRAMFILES], [SYSTEMDIR], [WINDIR] or [LOCALAPPDATA]"},
    {"unknown placeholder", "", "[[files]]\nsource = 'LICENSE'\nto = '[APPDIR]\\x'\n", 12, 6,
     "unknown placeholder '[APPDIR]'; did you mean '[INSTALLDIR]'?"},
    {"absolute source", "", "[[files]]\nsource = '/etc'\nto = '[INSTALLDIR]\\x'\n", 11, 10,
     "source '/etc' must be relative to the manifest's folder"},
    {"placeholder inside a registry value", "",
     "[[registry]]\nkey = 'HKCU\\Software\\X'\nname = 'Open'\ndata = '\"[INSTALLDIR]\\app.exe\" \"%1\"'\n", 13, 10,
     "setup expands a placeholder only at the start of a value; '[INSTALLDIR]' here would be written as it stands"},
    {"misspelt placeholder in a registry value", "",
     "[[registry]]\nkey = 'HKCU\\Software\\X'\nname = 'Dir'\nkind = 'expandable-string'\ndata = '[INSTALLPATH]\\x'\n",
     14, 9, "'[INSTALLPATH]' is not a placeholder; setup would write it as it stands"},
    {"misspelt placeholder later in a registry value", "",
     "[[registry]]\nkey = 'HKCU\\Software\\X'\nname = 'Dir'\ndata = 'see [WINDOWS]'\n", 13, 13,
     "'[WINDOWS]' is not a placeholder"},
    {"placeholder never closed", "", "[[files]]\nsource = 'LICENSE'\nto = '[INSTALLDIR\\x'\n", 12, 6,
     "destination '[INSTALLDIR\\x' opens a placeholder with '[' but never closes it with ']'"},
    {"product destination of [INSTALLDIR]", "", "", 4, 15, "cannot start with [INSTALLDIR]", TSeverity::error},
    {"destination leaving its placeholder", "", "[[files]]\nsource = 'LICENSE'\nto = '[INSTALLDIR]\\..\\x'\n", 12, 6,
     "leaves [INSTALLDIR]: '..', drive letters and \\\\server names are not allowed"},
    {"server name in a destination", "", "[[folders]]\npath = '[WINDIR]\\\\server\\share'\n", 11, 8, "leaves [WINDIR]"},
    {"placeholder glued to a name", "", "[[files]]\nsource = 'LICENSE'\nto = '[INSTALLDIR]bin'\n", 12, 6,
     "has no '\\' after the placeholder"},
    {"reserved device name", "", "[[files]]\nsource = 'LICENSE'\nto = '[INSTALLDIR]'\nrename = 'aux.txt'\n", 13, 10,
     "'aux.txt' is a reserved device name on Windows"},
    {"two files to one destination, ignoring case", "",
     "[[files]]\nsource = 'LICENSE'\nto = '[INSTALLDIR]'\nrename = 'README.TXT'\n", 10, 1,
     "two files go to '[INSTALLDIR]\\README.TXT' (Windows ignores letter case): 'app/readme.txt' (line 6) and "
     "'LICENSE' (line 10)"},
    {"main program not installed", "main = '[INSTALLDIR]\\prog.ex'", "", 5, 8,
     "main '[INSTALLDIR]\\prog.ex' is not the destination of any [[files]] entry; did you mean "
     "'[INSTALLDIR]\\prog.exe'?"},
    {"shortcut target not installed", "", "[[shortcuts]]\nname = 'Guide'\ntarget = '[INSTALLDIR]\\guide.txt'\n", 12, 10,
     "setup would skip the shortcut silently"},
    {"registry root", "", "[[registry]]\nkey = 'HKEY_LOCAL_MACHNE\\SOFTWARE\\X'\n", 11, 7,
     "registry key 'HKEY_LOCAL_MACHNE\\SOFTWARE\\X' must start with HKEY_CLASSES_ROOT"},
    {"unknown kind", "", "[[registry]]\nkey = 'HKCU\\Software\\X'\nname = 'W'\nkind = 'dword'\ndata = 1\n", 13, 8,
     "unknown kind 'dword'; use string, number, binary, multi-string or expandable-string (a DWORD is \"number\")"},
    {"kind without a name", "", "[[registry]]\nkey = 'HKCU\\Software\\X'\nkind = 'number'\n", 12, 8,
     "'kind' and 'data' need a 'name'"},
    {"number beyond 32 bits", "",
     "[[registry]]\nkey = 'HKCU\\Software\\X'\nname = 'W'\nkind = 'number'\ndata = 4294967296\n", 14, 8,
     "4294967296 does not fit a 32-bit number"},
    {"number below 32 bits", "",
     "[[registry]]\nkey = 'HKCU\\Software\\X'\nname = 'W'\nkind = 'number'\ndata = -2147483649\n", 14, 8,
     "-2147483649 does not fit a 32-bit number"},
    {"binary digits other than 0 and 1", "",
     "[[registry]]\nkey = 'HKCU\\Software\\X'\nname = 'B'\nkind = 'binary'\ndata = '0102'\n", 14, 12,
     "binary data '0102' may hold only the digits 0 and 1"},
    {"binary longer than a byte", "",
     "[[registry]]\nkey = 'HKCU\\Software\\X'\nname = 'B'\nkind = 'binary'\ndata = '100000000'\n", 14, 8,
     "binary data has 9 digits; a binary value holds one byte (at most 8)"},
    {"(Default) of another kind", "",
     "[[registry]]\nkey = 'HKCU\\Software\\X'\nname = '(Default)'\nkind = 'number'\ndata = 1\n", 13, 8,
     "'(Default)' can only be of kind \"string\""},
    {"value written twice", "",
     "[[registry]]\nkey = 'HKCU\\Software\\X'\nname = 'V'\ndata = 'a'\n[[registry]]\nkey = "
     "'hkey_current_user\\software\\x'\nname = 'v'\ndata = 'b'\n",
     14, 1, "is already written at line 10"},
    {"value under the uninstall entry", "",
     "[[registry]]\nkey = 'HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P'\nname = 'Comments'\ndata "
     "= 'x'\n",
     11, 7, "set its values in [uninstall]"},
    {"character outside Windows-1252", "version = '2.0 \xC5\x81'", "", 5, 16,
     "version contains '\xC5\x81' (U+0141), which Windows-1252 cannot hold"},
    {"text longer than its field", "",
     "[[registry]]\nkey = 'HKCU\\Software\\X'\nname = 'Long'\ndata = '" + k600 + "'\n", 13, 8,
     "this text is 600 bytes in Windows-1252; the package holds at most 511"},
    {"product name with a colon", "", "", 2, 8, "product name 'Notes: Pro' cannot contain \\ / : * ? \" < > |",
     TSeverity::error, "Notes: Pro"},
    {"product name too long for a key", "", "", 2, 8,
     "product name is 300 characters; a registry key name holds at most 255", TSeverity::error, k300},
    {"product name too long for its shortcut", "", "", 2, 8, "Windows paths stop at 260", TSeverity::error,
     std::string(120, 'p')},
    {"shortcut named like the main shortcut", "", "[[shortcuts]]\nname = 'p'\ntarget = '[INSTALLDIR]\\readme.txt'\n",
     11, 8, "is already taken by the main shortcut"},
    {"picture that is a PNG", "picture = 'art/intro.png'", "", 5, 11,
     "picture 'art/intro.png' is a PNG; setup shows JPEG or BMP"},
    {"missing icon", "icon = 'icons/app.icon'", "", 5, 8, "icon 'icons/app.icon' does not exist (looked for"},
    {"icon that is a PNG picture", "icon = 'art/intro.png'", "", 5, 8,
     "icon 'art/intro.png' is a PNG picture, not an .ico file"},
    {"icon with a small PNG image", "icon = 'icons/small-png.ico'", "", 5, 8,
     "icon 'icons/small-png.ico' has an image of 32x32 (number 2) that is PNG-compressed"},
    {"icon larger than 1 MiB", "icon = 'icons/huge.ico'", "", 5, 8,
     "icon 'icons/huge.ico' is 2097152 bytes; an icon may be at most 1 MiB"},
    {"version without numbers for setup.exe", "version = 'beta 2'", "", 5, 11,
     "version 'beta 2' does not start with a number; setup.exe's file version numbers will be 0.0.0.0",
     TSeverity::warning},
    {"HKEY_LOCAL_MACHINE outside SOFTWARE", "", "[[registry]]\nkey = 'HKLM\\SYSTEM\\X'\n", 11, 7,
     "'HKEY_LOCAL_MACHINE\\SYSTEM\\X' is outside HKEY_LOCAL_MACHINE\\SOFTWARE", TSeverity::warning},
    {"a file where a folder must be", "", "[[files]]\nsource = 'LICENSE'\nto = '[INSTALLDIR]'\nrename = 'docs'\n", 10,
     1, "'LICENSE' is installed as '[INSTALLDIR]\\docs', which is also a folder of this package"},
    {"destination near Windows' path limit", "",
     "[[files]]\nsource = 'LICENSE'\nto = '[INSTALLDIR]\\" + std::string(200, 'f') + "'\n", 10, 1,
     "characters before expansion; Windows paths stop at 260", TSeverity::warning},
};

// Value-parameterised so that each rule runs, passes and fails as a test of its own.
class ManifestFaults : public ::testing::TestWithParam<TFaultCase> {};

// Reads the manifest and, when it parsed, plans the package. At least one diagnostic must then
// match the row's line, column, severity and message part, and the error count must be exactly one
// for an error row or zero for a warning row.
TEST_P(ManifestFaults, ReportsTheFaultAtItsPlace) {
    // A single product folder is made on the first row and reused by every later row; each row
    // writes its own manifest text into it.
    static TProductFolder product("faults");
    // A copy, because two rows adjust the text or the expected message below.
    TFaultCase c = GetParam();
    std::string text = manifestText(c);
    if (std::string(c.rule) == "product destination of [INSTALLDIR]") {
        text.replace(text.find("[PROGRAMFILES]\\P"), 16, "[INSTALLDIR]\\P");
        c.message = "[product] destination cannot start with [INSTALLDIR]";
    }
    // Only the part from "is 600 bytes" on must appear in this row's message.
    if (std::string(c.rule) == "text longer than its field")
        c.message = "is 600 bytes in Windows-1252; the package holds at most 511";
    const fs::path file = product.manifest(text);
    TDiagnostics d;
    const TManifest m = readManifest(text, file, d);
    // Planning runs only on a manifest that parsed, so a syntax row yields nothing but its own
    // diagnostic and its error count of one holds.
    if (m.syntaxOk) planPackage(m, {}, d);

    std::ostringstream printed;
    // The printed form is used only in failure messages, so a mismatch shows every diagnostic with
    // its source line.
    printDiagnostics(printed, d, "tarnwick.toml", text);
    bool found = false;
    // Any one matching diagnostic is enough; other diagnostics are judged only through the error
    // count below.
    for (const TDiagnostic& x : d.all())
        found = found || (x.pos.line == c.line && x.pos.column == c.column && x.severity == c.severity &&
                          x.message.find(c.message) != std::string::npos);
    EXPECT_TRUE(found) << "expected at " << c.line << ":" << c.column << ": " << c.message << "\ngot:\n"
                       << printed.str();
    EXPECT_EQ(d.errorCount(), c.severity == TSeverity::error ? 1u : 0u) << printed.str();
}

// Test names may hold only letters, digits and underscores, so each other character becomes '_'.
// For example, "two files to one destination, ignoring case" becomes
// two_files_to_one_destination__ignoring_case. Rules must therefore differ after this mapping.
INSTANTIATE_TEST_SUITE_P(OneRowPerRule, ManifestFaults, ::testing::ValuesIn(kCases), [](const auto& row) {
    std::string name;
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
    for (char ch : std::string(row.param.rule)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(ManifestFaults, AllFaultsOfOneManifestAreReportedSortedWithSourceLinesAndCarets) {
    TProductFolder product("all-faults");
    const std::string text =
        "[product]\nname = 'P'\npublisher = 'Q'\ndestinaton = 'x'\n\n[[files]]\nsource = 'nowhere'\nto = 'C:\\x'\n";
    TDiagnostics d;
    const TManifest m = readManifest(text, product.manifest(text), d);
    // planPackage runs even though reading found errors, since the missing source and the
    // destination without a placeholder are reported only by planning.
    planPackage(m, {}, d);
    std::ostringstream out;
    printDiagnostics(out, d, "tarnwick.toml", text);
    EXPECT_EQ(out.str(),
              "tarnwick.toml:1:1: error: [product] has no 'destination'\n"
              " 1 | [product]\n"
              "   | ^\n"
              "tarnwick.toml:4:1: error: unknown key 'destinaton' in [product]; did you mean 'destination'?\n"
              " 4 | destinaton = 'x'\n"
              "   | ^\n"
              "tarnwick.toml:7:10: error: source 'nowhere' does not exist (looked for " +
                  (product.root() / "nowhere").string() +
                  ")\n"
                  " 7 | source = 'nowhere'\n"
                  "   |          ^\n"
                  "tarnwick.toml:8:6: error: destination 'C:\\x' must start with [INSTALLDIR], [PROGRAMFILES], "
                  "[SYSTEMDIR], [WINDIR] or [LOCALAPPDATA]\n"
                  " 8 | to = 'C:\\x'\n"
                  "   |      ^\n");
}

// A per-user product runs without administrator rights: what such a user cannot write is refused
// where it is written. The manifest has scope on line 4 and no destination (the default).
struct TUserScopeCase {
    // Rows checked by RefusesWhatAUserCannotWriteAtItsPlace. Every refusal must be reported as an
    // error, so unlike TFaultCase there is no severity.
    const char* rule;
    std::string productLine; // line 5, inside [product]
    std::string tail;        // from line 10 on
    int line;
    int column;
    std::string message;
    std::string scope = "user";
};

const TUserScopeCase kUserScopeCases[] = {
    {"HKEY_LOCAL_MACHINE value", "", "[[registry]]\nkey = 'HKLM\\SOFTWARE\\X'\nname = 'V'\ndata = 'x'\n", 11, 7,
     "a per-user product cannot write under HKEY_LOCAL_MACHINE"},
    {"HKEY_LOCAL_MACHINE key, long name", "", "[[registry]]\nkey = 'HKEY_LOCAL_MACHINE\\SOFTWARE\\X'\n", 11, 7,
     "a per-user product cannot write under HKEY_LOCAL_MACHINE"},
    {"HKEY_CLASSES_ROOT, which writes under the machine's classes", "",
     "[[registry]]\nkey = 'HKCR\\.pnote'\nname = '(Default)'\ndata = 'x'\n", 11, 7,
     "a per-user product cannot write under HKEY_CLASSES_ROOT"},
    {"HKEY_USERS", "", "[[registry]]\nkey = 'HKU\\.DEFAULT\\Software\\X'\n", 11, 7,
     "a per-user product cannot write under HKEY_USERS"},
    {"HKEY_CURRENT_CONFIG", "", "[[registry]]\nkey = 'HKCC\\Software\\X'\n", 11, 7,
     "a per-user product cannot write under HKEY_CURRENT_CONFIG"},
    {"[PROGRAMFILES] destination of a file", "", "[[files]]\nsource = 'LICENSE'\nto = '[PROGRAMFILES]\\P'\n", 12, 6,
     "a per-user product cannot install into [PROGRAMFILES]"},
    {"[SYSTEMDIR] folder", "", "[[folders]]\npath = '[SYSTEMDIR]\\P'\n", 11, 8,
     "a per-user product cannot install into [SYSTEMDIR]"},
    {"[WINDIR] destination, any letter case", "", "[[files]]\nsource = 'LICENSE'\nto = '[windir]\\Fonts'\n", 12, 6,
     "a per-user product cannot install into [WINDIR]"},
    {"[PROGRAMFILES] as the product's destination", "destination = '[PROGRAMFILES]\\P'", "", 5, 15,
     "a per-user product cannot install into [PROGRAMFILES]"},
    {"scope neither machine nor user", "", "", 4, 9, "scope 'everyone' is neither \"machine\" nor \"user\"",
     "everyone"},
    // 249 characters in the common Programs menu, 272 in a user's (which lies deeper).
    {"main shortcut too long for the user's Start menu", "start_menu = '" + std::string(190, 's') + "'", "", 2, 8,
     "the main shortcut's path would be about 272 characters"},
};

class UserScopeFaults : public ::testing::TestWithParam<TUserScopeCase> {};

TEST_P(UserScopeFaults, RefusesWhatAUserCannotWriteAtItsPlace) {
    static TProductFolder product("user-scope-faults");
    const TUserScopeCase& c = GetParam();
    const std::string text = "[product]\nname = 'P'\npublisher = 'Q'\nscope = '" + c.scope + "'\n" +
                             (c.productLine.empty() ? "#" : c.productLine) +
                             "\n[[files]]\nsource = 'app'\nto = '[INSTALLDIR]'\nexclude = ['*.pdb', 'docs/api/']\n" +
                             c.tail;
    TDiagnostics d;
    const TManifest m = readManifest(text, product.manifest(text), d);
    // Planning runs only on a manifest that parsed, as in ReportsTheFaultAtItsPlace.
    if (m.syntaxOk) planPackage(m, {}, d);
    std::ostringstream printed;
    printDiagnostics(printed, d, "tarnwick.toml", text);
    bool found = false;
    for (const TDiagnostic& x : d.all())
        found = found || (x.pos.line == c.line && x.pos.column == c.column && x.severity == TSeverity::error &&
                          x.message.find(c.message) != std::string::npos);
    EXPECT_TRUE(found) << "expected at " << c.line << ":" << c.column << ": " << c.message << "\ngot:\n"
                       << printed.str();
    // The unknown scope is the manifest's only fault, but without a scope of "user" the missing
    // destination is one too.
    EXPECT_EQ(d.errorCount(), c.scope == "user" ? 1u : 2u) << printed.str();
}

INSTANTIATE_TEST_SUITE_P(OneRowPerRefusal, UserScopeFaults, ::testing::ValuesIn(kUserScopeCases), [](const auto& row) {
    std::string name;
    for (char ch : std::string(row.param.rule)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// Every refusal row's tail is joined into one manifest with the scope set to machine and a
// [PROGRAMFILES] destination, and it must give no error. The refusals above therefore come from
// the user scope alone. Rows whose fault lies in their product line or scope have an empty tail
// and add nothing here.
TEST(UserScopeFaults, TheSameEntriesAreFineForAProductOfTheMachine) {
    TProductFolder product("machine-scope");
    std::string tail;
    for (const TUserScopeCase& c : kUserScopeCases) tail += c.tail;
    const std::string text =
        "[product]\nname = 'P'\npublisher = 'Q'\nscope = 'machine'\ndestination = '[PROGRAMFILES]\\P'\n"
        "[[files]]\nsource = 'app'\nto = '[INSTALLDIR]'\nexclude = ['*.pdb', 'docs/api/']\n" +
        tail;
    TDiagnostics d;
    const TManifest m = readManifest(text, product.manifest(text), d);
    planPackage(m, {}, d);
    std::ostringstream printed;
    printDiagnostics(printed, d, "tarnwick.toml", text);
    // Only errors count; a warning such as one for a key outside HKEY_LOCAL_MACHINE\SOFTWARE does
    // not fail this test.
    EXPECT_FALSE(d.hasErrors()) << printed.str();
}

} // namespace
