/*
 * Compares dotted versions, reads the version a package declares, and plans what an upgrade
 * removes. compareVersions splits both strings with parts and walks them side by side, letting
 * asNumber decide whether each pair compares as numbers or as text. planUpgradeRemovals first
 * gathers lower-cased sets of what the offered package makes, expanded in the offered package's
 * own folders. It then walks the installed package's records and keeps those absent from those
 * sets. One seen set, shared by files and folders, keeps any path from being listed twice.
 */
#include "package/upgrade_plan.h"

#include "core/ascii_text.h"
#include "package/product_scope.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace tarnwick {
namespace {

// Splits at every dot and keeps empty pieces: "1..2" gives "1", "", "2"; "1." gives "1", ""; and
// "" gives a single empty piece.
std::vector<std::string_view> parts(std::string_view version) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t dot = version.find('.');; dot = version.find('.', start)) {
        out.push_back(version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

// An empty part counts as 0, which is how a missing part in compareVersions equals "0". A sign, a
// trailing letter ("1a") or a value beyond unsigned long long fails, because from_chars must
// succeed and consume the whole part.
bool asNumber(std::string_view part, unsigned long long& value) {
    if (part.empty()) {
        value = 0;
        return true;
    }
    const auto r = std::from_chars(part.data(), part.data() + part.size(), value);
    return r.ec == std::errc() && r.ptr == part.data() + part.size();
}

// Cuts at the last backslash, so "c:\app\bin" gives "c:\app", then "c:", then "". The empty result
// is what ends the folder walks in planUpgradeRemovals.
std::string parentOf(const std::string& path) {
    const std::size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

} // namespace

// For example, "1.10" against "1.9" gives parts {"1","10"} and {"1","9"}; at index 1, 10 > 9
// returns 1. Equal numbers written differently ("01" and "1") compare as the same part and the
// loop goes on.
int compareVersions(std::string_view a, std::string_view b) {
    const std::vector<std::string_view> pa = parts(a), pb = parts(b);
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const std::string_view x = i < pa.size() ? pa[i] : std::string_view(),
                               y = i < pb.size() ? pb[i] : std::string_view();
        unsigned long long nx = 0, ny = 0;
        // When x is not a number, the && skips parsing y, so both are parsed again below to tell
        // which side is text.
        const bool numbers = asNumber(x, nx) && asNumber(y, ny);
        if (numbers && nx != ny) return nx < ny ? -1 : 1;
        if (!numbers && x != y) {
            // A number before text (1.0 before 1.0-beta's "0-beta" is not a number: text after).
            const bool xNumber = asNumber(x, nx), yNumber = asNumber(y, ny);
            if (xNumber != yNumber) return xNumber ? -1 : 1;
            // Two text parts compare bytewise, so this is case-sensitive.
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

// Only a value record counts. Its key path must be longer than "\<productName>\DisplayVersion" and
// end with it, and must start with the scope's uninstall root, both ignoring case. The first such
// record in registry order wins.
std::string packageVersion(const TPackage& package) {
    const std::string suffix = "\\" + package.header.productName + "\\DisplayVersion";
    // The entry lies under the root of the package's scope (package/product_scope.h).
    const std::string entries = std::string(productRootNameOf(productScopeOf(package.header.reserved))) +
                                "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    for (const TRegistryRecord& r : package.registry)
        if (r.type == rrValue && r.keyPath.size() > suffix.size() &&
            asciiEqualIgnoringCase(std::string_view(r.keyPath).substr(r.keyPath.size() - suffix.size()), suffix) &&
            asciiStartsWithIgnoringCase(r.keyPath, entries))
            return r.data;
    return {};
}

TUpgradeRemovals planUpgradeRemovals(const TPackage& installed, const TPlaceholderFolders& installedFolders,
                                     const TPackage& offered, const TPlaceholderFolders& offeredFolders) {
    TUpgradeRemovals plan;
    std::set<std::string> offeredFiles, offeredFolderSet, offeredValues, offeredKeys, offeredShortcuts;
    for (const TFileRecord& r : offered.files) {
        const std::string path = asciiLowerCase(ExpandPlaceholders(r.path, offeredFolders));
        // Only tracked files count as offered, and the installed side below skips untracked files
        // too. A record's own folder (if it is a folder) or its parent, plus every ancestor, is
        // kept: "c:\app\bin\x.dll" adds "c:\app\bin", "c:\app" and "c:".
        if (r.type == frFile && r.itemNumber != kUntrackedItem) offeredFiles.insert(path);
        // A folder the new version fills or names stays, with every folder above it.
        for (std::string folder = r.type == frFolder ? path : parentOf(path); !folder.empty();
             folder = parentOf(folder))
            offeredFolderSet.insert(folder);
    }
    for (const TRegistryRecord& r : offered.registry)
        (r.type == rrKey ? offeredKeys : offeredValues).insert(asciiLowerCase(r.keyPath));
    for (const TShortcutRecord& s : offered.shortcuts) offeredShortcuts.insert(asciiLowerCase(s.shortcutName));

    std::set<std::string> seen;
    for (const TFileRecord& r : installed.files) {
        if (r.type != frFile || r.itemNumber == kUntrackedItem) continue;
        // The path keeps the installed package's spelling for removal; only the set lookups use
        // lower case.
        const std::string path = ExpandPlaceholders(r.path, installedFolders);
        if (!offeredFiles.contains(asciiLowerCase(path)) && seen.insert(asciiLowerCase(path)).second)
            plan.files.push_back(path);
    }
    std::vector<std::string> folders;
    for (const TFileRecord& r : installed.files) {
        // A folder record with an empty path is skipped.
        if (r.type != frFolder || r.path.empty()) continue;
        const std::string path = ExpandPlaceholders(r.path, installedFolders);
        if (!offeredFolderSet.contains(asciiLowerCase(path)) && seen.insert(asciiLowerCase(path)).second)
            folders.push_back(path);
    }
    // Deepest first: a folder goes only once what it held is gone.
    std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
    });
    plan.folders = std::move(folders);
    for (const TRegistryRecord& r : installed.registry) {
        // A value record of kind rvNone is never listed for removal.
        if (r.type == rrValue && r.valueKind != rvNone && !offeredValues.contains(asciiLowerCase(r.keyPath)))
            plan.values.push_back(r);
        if (r.type == rrKey && !offeredKeys.contains(asciiLowerCase(r.keyPath))) plan.keys.push_back(r);
    }
    // Reversed, so the key recorded last in the installed package comes first.
    std::reverse(plan.keys.begin(), plan.keys.end());
    for (const TShortcutRecord& s : installed.shortcuts)
        if (!offeredShortcuts.contains(asciiLowerCase(s.shortcutName))) plan.shortcutNames.push_back(s.shortcutName);
    return plan;
}

} // namespace tarnwick
