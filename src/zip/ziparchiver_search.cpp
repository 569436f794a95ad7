// Searching the directory: FindFirst/FindNext by the properties or by a mask, the attribute
// filter and the item test.
#include <algorithm>
#include <cstring>

#include "zip/zamasks.h"
#include "zip/zanameindex.h"
#include "zip/zastrfunc.h"
#include "zip/ziparchiver_shared.h"

namespace tarnwick {
namespace {

// Strips every trailing '/' or '\', so "docs/sub//" becomes "docs/sub" and a folder entry is
// tested like a file named after its last part; an empty name stays empty.
std::string_view withoutTrailingSeparator(std::string_view name) {
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
    return name;
}

// Only '\' is looked for, so callers turn '/' into '\' first. "docs\a.txt" gives "docs\", and a
// name with no separator gives "", the root.
std::string folderPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The mask against the whole name or its last part. A search for one item runs this on every
// item of the archive, so a plain mask is matched on views, without copying the name.
bool matchesWholeOrName(std::string_view name, std::string_view mask) {
    if (mask == "*" || mask == "*.*") return true; // what IsInternalFileMatchMask says of every name
    // A mask without '*' or '?' takes the cheaper plain comparison on views; a wildcard mask needs
    // both strings copied for IsInternalFileMatchMask.
    const bool plain = mask.find_first_of("*?") == std::string_view::npos;
    const auto matches = [&](std::string_view candidate) {
        return plain ? IsPlainFileMatchMask(candidate, mask)
                     : IsInternalFileMatchMask(std::string(candidate), std::string(mask));
    };
    if (matches(name)) return true;
    // The whole name is tried first, then only the part after the last separator, so the mask
    // "a.txt" also selects "docs/a.txt".
    const std::size_t slash = name.find_last_of("/\\");
    return slash != std::string_view::npos && matches(name.substr(slash + 1));
}

} // namespace

bool TZABaseArchiver::CheckAttributesMatch(std::uint32_t attributes, int searchAttr) {
    // Read-only and archive bits never exclude; hidden, system, volume and folder must be asked for.
    const std::uint32_t restricted = attributes & (2u | 4u | 8u | 16u);
    // Attributes 0x21 leave nothing restricted and always pass. Attributes 0x12 searched with 0x10
    // leave 0x02, so the item is excluded.
    return (restricted & ~static_cast<std::uint32_t>(searchAttr)) == 0;
}

// Property search: the masks come from FileMasks and ExclusionMasks through entryMatches, and the
// attribute filter comes from Options.SearchAttr.
bool TZABaseArchiver::FindFirst(TZAArchiveItem& item) {
    CheckInactive();
    item.InternalSearchRec.UseProperties = true;
    item.InternalSearchRec.SearchAttr = Options.SearchAttr;
    item.InternalSearchRec.Index = 0;
    return searchFrom(item);
}

bool TZABaseArchiver::FindFirst(const std::string& fileMask, TZAArchiveItem& item, const std::string& exclusionMask,
                                int searchAttr) {
    CheckInactive();
    // All search state is written into the item, so FindNext needs the same item back.
    PrepareSearch(fileMask, item, exclusionMask, searchAttr);
    return searchFrom(item);
}

void TZABaseArchiver::PrepareSearch(const std::string& fileMask, TZAArchiveItem& item, const std::string& exclusionMask,
                                    int searchAttr) const {
    std::string mask = fileMask;
    if (mask.size() >= 2 && mask[1] == ':' && Options.StorePath != spFullPathWithDrive) mask.erase(0, 2);
    std::replace(mask.begin(), mask.end(), '\\', '/');
    TInternalSearchRec& rec = item.InternalSearchRec;
    // FileMask is a fixed array, so a longer mask is cut to leave room for the terminator.
    // HasWildcards is still taken from the uncut mask.
    const std::size_t n = std::min<std::size_t>(mask.size(), sizeof rec.FileMask - 1);
    std::memcpy(rec.FileMask, mask.data(), n);
    rec.FileMask[n] = '\0';
    rec.ExclusionMask = exclusionMask;
    rec.SearchAttr = searchAttr;
    rec.UseProperties = false;
    rec.HasWildcards = mask.find_first_of("*?") != std::string::npos;
    rec.Index = 0;
}

bool TZABaseArchiver::FindNext(TZAArchiveItem& item) {
    CheckInactive();
    // Resumes one past the index of the last hit, which searchFrom stored, so items come in
    // directory order and each is found at most once.
    ++item.InternalSearchRec.Index;
    return searchFrom(item);
}

// Without Recurse only items in the mask's own folder qualify: that folder, lower-cased.
std::string TZABaseArchiver::searchMaskFolder(const TZAArchiveItem& item) const {
    // An empty folder is never compared, because entrySelected skips the folder test whenever
    // Recurse is on.
    if (Options.Recurse) return {};
    std::string mask = item.InternalSearchRec.FileMask;
    std::replace(mask.begin(), mask.end(), '/', '\\');
    return ZAAnsiLowerCase(folderPart(mask));
}

bool TZABaseArchiver::entrySelected(const TDirItem& entry, const TZAArchiveItem& item,
                                    const std::string& maskFolder) const {
    if (!Options.Recurse) {
        std::string name(withoutTrailingSeparator(entry.FileName));
        std::replace(name.begin(), name.end(), '/', '\\');
        // With mask folder "docs\", "Docs/a.txt" passes and "docs/sub/a.txt" fails. The folder
        // entry "docs/sub/" counts as lying in "docs\".
        if (ZAAnsiLowerCase(folderPart(name)) != maskFolder) return false;
    }
    return entryMatches(entry, item) &&
           CheckAttributesMatch(entry.ExternalFileAttributes, item.InternalSearchRec.SearchAttr);
}

bool TZABaseArchiver::SearchSelects(const TDirItem& entry, const TZAArchiveItem& item) const {
    // Applies the same test searchFrom uses, but recomputes the mask folder on each call.
    return entrySelected(entry, item, searchMaskFolder(item));
}

// Finds the first selected index at or after rec.Index. Only a hit moves rec.Index and refills the
// item; a miss leaves both untouched.
bool TZABaseArchiver::searchFrom(TZAArchiveItem& item) {
    const TZADirArray& dir = dirManager_->CentralDir;
    TInternalSearchRec& rec = item.InternalSearchRec;
    const std::string maskFolder = searchMaskFolder(item);
    const auto found = [&](int i) {
        if (!entrySelected(*dir.GetItemPtr(i), item, maskFolder)) return false;
        rec.Index = i;
        fillItem(i, item);
        return true;
    };
    // A negative index is read as 0.
    const int from = std::max(rec.Index, 0);
    // A plain mask matches only names with its key, whole or by their last part: the index gives
    // those items, and each is then tested exactly as the scan would test it.
    const std::string_view mask(rec.FileMask);
    std::string key;
    // The index is used only for a non-empty mask search without wildcards, and only when indexes
    // are on and the mask yields a key. Every other search falls back to the full scan below.
    if (!rec.UseProperties && !mask.empty() && mask.find_first_of("*?") == std::string_view::npos &&
        zadetail::directoryIndexes() && PlainMaskKey(mask, key)) {
        const std::vector<int>* items = dir.ItemsWithPlainKey(key);
        // No item carries the key, so nothing can match.
        if (items == nullptr) return false;
        // The list is searched with lower_bound, so it is read as ascending item indexes; the
        // search resumes from the first one at or after from.
        for (auto at = std::lower_bound(items->begin(), items->end(), from); at != items->end(); ++at)
            if (found(*at)) return true;
        return false;
    }
    for (int i = from; i < dir.GetCount(); ++i)
        if (found(i)) return true;
    return false;
}

bool TZABaseArchiver::IsItemMatches(int index, const TZAArchiveItem& item) {
    // This tests the masks only: unlike SearchSelects, it applies neither the folder nor the
    // attribute test.
    return entryMatches(*dirManager_->CentralDir.GetItemPtr(index), item);
}

bool TZABaseArchiver::entryMatches(const TDirItem& entry, const TZAArchiveItem& item) const {
    const TInternalSearchRec& rec = item.InternalSearchRec;
    // The entry is selected when any mask in FileMasks matches and no mask in ExclusionMasks does.
    // An empty FileMasks selects nothing. Here the trailing separator is kept.
    if (rec.UseProperties) {
        std::string name = entry.FileName;
        std::replace(name.begin(), name.end(), '/', '\\');
        const bool selected = std::any_of(FileMasks.begin(), FileMasks.end(),
                                          [&](const std::string& m) { return IsInternalFileMatchMask(name, m); });
        return selected && std::none_of(ExclusionMasks.begin(), ExclusionMasks.end(),
                                        [&](const std::string& m) { return IsInternalFileMatchMask(name, m); });
    }
    const std::string_view name = withoutTrailingSeparator(entry.FileName);
    if (!matchesWholeOrName(name, rec.FileMask)) return false;
    // An empty exclusion mask excludes nothing.
    return rec.ExclusionMask.empty() || !matchesWholeOrName(name, rec.ExclusionMask);
}

void TZABaseArchiver::fillItem(int index, TZAArchiveItem& item) const {
    const TDirItem& entry = *dirManager_->CentralDir.GetItemPtr(index);
    std::string name = entry.FileName;
    std::replace(name.begin(), name.end(), '/', '\\');
    while (!name.empty() && name.back() == '\\') name.pop_back();
    const std::size_t slash = name.find_last_of('\\');
    item.FileName = slash == std::string::npos ? name : name.substr(slash + 1);
    item.StoredPath = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    item.CompressedSize = entry.GetCompressedSize();
    item.UncompressedSize = entry.GetUncompressedSize();
    if (item.UncompressedSize > 0) {
        // Compressed 300 of 1000 gives 70. Stored data that grew gives a negative rate, which is
        // clamped to 0. An empty item reports 100.
        const double rate =
            (1.0 - static_cast<double>(item.CompressedSize) / static_cast<double>(item.UncompressedSize)) * 100.0;
        item.CompressionRate = rate < 0 ? 0 : rate;
    } else {
        item.CompressionRate = 100;
    }
    // Bit 0 of the ZIP general purpose flag marks encryption.
    item.Encrypted = (entry.GeneralPurposeBitFlag & 1) != 0;
    item.LastModFileDate = entry.LastModFileDate;
    item.LastModFileTime = entry.LastModFileTime;
    item.CRC = entry.Crc32;
    item.ExternalFileAttributes = entry.ExternalFileAttributes;
    item.Comment = entry.FileComment;
}

int TZABaseArchiver::GetFileCount() {
    CheckInactive();
    const bool recurse = Options.Recurse;
    // Recurse is forced on so every folder level is visited. The old value is put back on both the
    // normal and the exception path.
    Options.Recurse = true;
    int folders = 0;
    try {
        TZAArchiveItem item;
        for (bool found = FindFirst("*.*", item, "", kFolderAttr); found; found = FindNext(item)) {
            if ((item.ExternalFileAttributes & 0x10) != 0) ++folders;
        }
    } catch (...) {
        Options.Recurse = recurse;
        throw;
    }
    Options.Recurse = recurse;
    // Folder entries are subtracted from the total count of directory entries.
    return dirManager_->CentralDir.GetCount() - folders;
}

} // namespace tarnwick
