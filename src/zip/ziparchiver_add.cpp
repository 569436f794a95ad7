// Adding files: choosing files on disk by masks, attributes and exclusions, forming their stored
// names, the rules for names already in the archive, filling new directory items, and adding
// data from memory. The data itself is written when the update bracket closes.
#include <algorithm>

#include "zip/os/os.h"
#include "zip/zamasks.h"
#include "zip/zastrfunc.h"
#include "zip/ziparchiver_shared.h"

namespace tarnwick {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Makes backslash the only separator, so that comparisons and mask matching see a single form for
// paths written either way.
std::string withBackslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Counts as absolute a path that starts with a separator (a root or a server share) or has a colon
// second, so "C:x" and "\\srv\\f" both count, while "a\\b" does not.
bool isAbsolute(const std::string& path) {
    return (!path.empty() && isSeparator(path[0])) || (path.size() >= 2 && path[1] == ':');
}

// The separator follows the folder's own style: "C:\\a" with "b" gives "C:\\a\\b", and "/home/x"
// with "b" gives "/home/x/b". An empty folder or one already ending in a separator is joined
// without adding one.
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || isSeparator(folder.back())) return folder + name;
    return folder + (folder.find('\\') != std::string::npos ? "\\" : "/") + name;
}

// Paths compared as Windows does: either separator, any case.
bool samePath(const std::string& a, const std::string& b) { return ZASameText(withBackslashes(a), withBackslashes(b)); }

bool pathMatches(const std::string& path, const std::string& mask) {
    return IsInternalFileMatchMask(withBackslashes(path), withBackslashes(mask));
}

} // namespace

// An empty BaseDir means the current directory; any other value is made a full path.
std::string TZABaseArchiver::resolvedBaseDir() const {
    return BaseDir.empty() ? zaos::currentDirectory() : zaos::fullPath(BaseDir);
}

// ---- Stored names ----------------------------------------------------------------------------

std::string TZABaseArchiver::MakeStoredName(const std::string& sourcePath, const std::string& baseDir,
                                            bool folder) const {
    // Drops trailing separators but keeps a one-character root. It then drops a single trailing
    // dot, so "x\\." ends as "x\\", while a trailing ".." is kept.
    auto trim = [](std::string p) {
        while (p.size() > 1 && isSeparator(p.back())) p.pop_back();
        if (p.size() > 1 && p.back() == '.' && !(p.size() >= 2 && p[p.size() - 2] == '.')) p.pop_back();
        return p;
    };
    const std::string base = trim(zaos::fullPath(baseDir.empty() ? zaos::currentDirectory() : baseDir));
    const std::string source =
        trim(zaos::fullPath(isAbsolute(sourcePath)
                                ? sourcePath
                                : joinPath(baseDir.empty() ? zaos::currentDirectory() : baseDir, sourcePath)));
    std::string name;
    switch (Options.StorePath) {
    case spNoPath: name = nameOf(source); break;
    case spRelativePath: {
        // The prefix ends in a separator, so the base "C:\\data" does not claim "C:\\database\\f".
        // With "C:\\data\\sub\\f.txt" the cut leaves "sub\\f.txt", which is stored as "sub/f.txt".
        const std::string prefix = withBackslashes(base) + (base.empty() || isSeparator(base.back()) ? "" : "\\");
        const std::string s = withBackslashes(source);
        // The length test needs something after the prefix, so a source equal to the base falls to
        // the full path. The cut is taken from the unconverted source, which has the same length.
        if (s.size() > prefix.size() && ZASameText(s.substr(0, prefix.size()), prefix)) {
            name = source.substr(prefix.size());
        } else {
            name = source; // outside the base: the relative path would climb with ".."
        }
        break;
    }
    case spFullPath:
    case spFullPathWithDrive: name = source; break;
    }
    // The drive goes up to the first colon: "C:\\a\\b" becomes "\\a\\b" and then "a\\b". A share
    // drops its server part: "\\\\srv\\share\\f" becomes "share\\f". A POSIX "/home/x" only loses
    // its leading "/".
    if (Options.StorePath != spFullPathWithDrive) {
        const std::size_t colon = name.find(':');
        if (colon != std::string::npos) {
            name.erase(0, colon + 1);
        } else if (name.size() >= 2 && isSeparator(name[0]) && isSeparator(name[1])) {
            const std::size_t server = name.find_first_of("\\/", 2);
            name.erase(0, server == std::string::npos ? name.size() : server + 1);
        }
        if (!name.empty() && isSeparator(name[0])) name.erase(0, 1);
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    // A folder gets a trailing "/". An empty name stays empty, and AddFileInit refuses it.
    if (folder && !name.empty()) name += '/';
    return name;
}

// ---- Items -----------------------------------------------------------------------------------

void TZABaseArchiver::FillDirItem(int index, const std::string& sourcePath, bool fromDisk) {
    // Looks at the disk only for disk items; a memory item gets default facts and has its name
    // formed from the path.
    fillDirItem(index, sourcePath, fromDisk, fromDisk ? zaos::fileFacts(sourcePath) : zaos::FileFacts{}, nullptr);
}

void TZABaseArchiver::fillDirItem(int index, const std::string& sourcePath, bool fromDisk, const zaos::FileFacts& facts,
                                  const std::string* storedName) {
    TDirItem& item = *dirManager_->CentralDir.GetItemPtr(index);
    // A stream this item owns is freed here, because the reset below drops the pointer and nothing
    // else would delete it.
    if (item.OwnsDataStream) delete item.DataStream;
    const bool trailingSeparator = !sourcePath.empty() && isSeparator(sourcePath.back());
    // A folder on disk is known by its facts or by a trailing separator; a memory item is a folder
    // only by its trailing separator.
    const bool folder = fromDisk ? (facts.directory() || trailingSeparator) : trailingSeparator;
    item = TDirItem{};
    item.FileName = storedName != nullptr ? *storedName : MakeStoredName(sourcePath, BaseDir, folder);
    item.Modified = true;
    item.Password = Password;
    item.SourceFileName = sourcePath;
    item.CompressionLevel = folder ? 0 : GetCompressionMode();
    item.CompressionMethod = CompMethod;
    item.Signature = UseZipSignatures ? kCentralHeaderSignature : kVariantCentralHeaderSignature;
    // The same value fills both version fields; it depends only on the signature choice and the
    // OEM name option.
    const std::uint16_t version = UseZipSignatures ? (Options.OEMFileNames ? 20 : 2836) : 16660;
    item.VersionMadeBy = version;
    item.VersionNeededToExtract = version;
    if (!Password.empty()) item.GeneralPurposeBitFlag = 1;
    // Uses the file's DOS time when it is known, otherwise the current time. The date is in the
    // high 16 bits and the time in the low 16.
    const std::uint32_t when = fromDisk && facts.timeKnown ? facts.dosDateTime : zaos::currentDosDateTime();
    item.LastModFileDate = static_cast<std::uint16_t>(when >> 16);
    item.LastModFileTime = static_cast<std::uint16_t>(when & 0xFFFF);
    item.Crc32 = 0xFFFFFFFF;
    item.FileNameLength = static_cast<std::uint16_t>(item.FileName.size());
    // A memory item keeps 0x20. A disk folder takes the directory bit 0x10, and attributes that
    // could not be read fall back to 0x20.
    std::uint32_t attributes = 0x20;
    if (fromDisk) {
        attributes = folder ? 0x10 : facts.attributes;
        if (attributes == zaos::kInvalidAttributes) attributes = 0x20;
    }
    item.ExternalFileAttributes = attributes;
    // Folders carry no data, so they are stored with a zero CRC. Flag 2 replaces any password bit
    // set above.
    if (folder) {
        item.CompressionMethod = 0;
        item.Crc32 = 0;
        item.GeneralPurposeBitFlag = 2;
    }
}

// Returns the index of the item it added or replaced, or -1 when the name is refused, kept or
// vetoed; every caller skips the file on -1.
int TZABaseArchiver::AddFileInit(const std::string& sourcePath, const std::string& baseDir, bool fromDisk) {
    // One look at the file answers whether it is a folder, its attributes and its time.
    const zaos::FileFacts facts = fromDisk ? zaos::fileFacts(sourcePath) : zaos::FileFacts{};
    const bool folder = fromDisk ? facts.directory() : (!sourcePath.empty() && isSeparator(sourcePath.back()));
    std::string name = MakeStoredName(sourcePath, baseDir, folder);
    std::uint32_t attributes = 0x20;
    if (fromDisk) {
        attributes = folder ? 0x10 : facts.attributes;
        if (attributes == zaos::kInvalidAttributes) attributes = 0x20;
    }
    std::string comment;
    // The handler sees the name with backslashes and may change it, along with the attributes and
    // the comment. Its result is turned back to "/" form.
    if (OnStoreFile) {
        std::string shown = withBackslashes(name);
        DoOnStoreFile(shown, attributes, comment, sourcePath);
        name = shown;
        std::replace(name.begin(), name.end(), '\\', '/');
    }
    // An empty name, a name over 999 characters or one with an embedded NUL adds nothing.
    if (name.empty() || name.size() > 999 || name.find('\0') != std::string::npos) return -1;
    TZADirArray& dir = dirManager_->CentralDir;
    int index = -1;
    if (dir.FileExists(name, index)) {
        TDirItem& existing = *dir.GetItemPtr(index);
        // Packed as dosDateTime is, date high and time low, so comparing the numbers orders items
        // by date and then by time.
        const std::uint32_t itemTime =
            (static_cast<std::uint32_t>(existing.LastModFileDate) << 16) | existing.LastModFileTime;
        const std::uint32_t sourceTime = facts.dosDateTime;
        // The newer and older rules need a known time, so memory items never replace anything
        // under them.
        const bool timeKnown = fromDisk && facts.timeKnown;
        bool replace = false;
        switch (Options.OverwriteMode) {
        case omPrompt: {
            std::string shown = name;
            // Replacing is the default; a handler that does nothing accepts.
            replace = true;
            DoOnConfirmOverwrite(sourcePath, shown, replace);
            break;
        }
        case omAlways: replace = true; break;
        case omNever: replace = false; break;
        case omIfNewer: replace = timeKnown && sourceTime > itemTime; break;
        case omIfOlder: replace = timeKnown && sourceTime < itemTime; break;
        }
        if (!replace) return -1;
        // An item added earlier in this bracket stays an addition: it has no old record.
        const bool isNew = existing.Modified && (existing.Operation == poAdd || existing.Operation == poMove);
        // Kept because fillDirItem resets the whole item, Operation included.
        const std::uint8_t previous = existing.Operation;
        fillDirItem(index, sourcePath, fromDisk, facts, &name);
        dir.GetItemPtr(index)->Operation = isNew ? previous : static_cast<std::uint8_t>(poUpdate);
    } else {
        index = dir.GetCount();
        // A new name is appended as the last item.
        dir.SetCount(index + 1);
        fillDirItem(index, sourcePath, fromDisk, facts, &name);
        dir.GetItemPtr(index)->Operation = poAdd;
    }
    // Written again after fillDirItem, so the handler's attributes win over those read from the
    // disk. The comment is cut to 65535 bytes to fit its 16-bit length.
    TDirItem& item = *dir.GetItemPtr(index);
    item.FileName = name;
    item.FileNameLength = static_cast<std::uint16_t>(name.size());
    item.ExternalFileAttributes = attributes;
    item.FileComment = comment.substr(0, 65535);
    item.FileCommentLength = static_cast<std::uint16_t>(item.FileComment.size());
    return index;
}

// ---- Choosing files on disk -------------------------------------------------------------------

bool TZABaseArchiver::isExcludedPath(const std::string& path, bool, const TStrings& exclusions) const {
    std::string p = path;
    while (p.size() > 1 && isSeparator(p.back())) p.pop_back();
    const std::string name = nameOf(p);
    for (const std::string& mask : exclusions) {
        if (mask.empty()) continue;
        // A mask with a separator is a path mask, resolved against the base folder. Any other mask
        // is matched against the last name only, so "*.tmp" excludes "C:\\w\\a.tmp".
        if (mask.find_first_of("\\/") != std::string::npos) {
            std::string m = isAbsolute(mask) ? mask : joinPath(resolvedBaseDir(), mask);
            while (m.size() > 1 && isSeparator(m.back())) m.pop_back();
            if (pathMatches(p, m) || samePath(p, m)) return true;
        } else if (IsInternalFileMatchMask(name, mask)) {
            return true;
        }
    }
    return false;
}

// Asks the confirm event first; a refusal or a -1 from AddFileInit leaves the file out.
void TZABaseArchiver::addCandidate(const std::string& path, bool folder, const std::string& baseDir, bool move) {
    const TZAProcessOperation operation = move ? poMove : poAdd;
    bool confirm = true;
    DoOnConfirmProcessFile(path, operation, confirm);
    if (!confirm) return;
    const int index = AddFileInit(path, baseDir, true);
    if (index < 0) return;
    TDirItem& item = *dirManager_->CentralDir.GetItemPtr(index);
    // A move overrides the poUpdate that AddFileInit set for a replaced item.
    if (move) item.Operation = poMove;
    if (folder) return;
    const std::string name = nameOf(path);
    // The first mask that matches the file's name or its full path makes it stored. Method 0 or 8
    // becomes 0; any other becomes 255.
    for (const std::string& mask : NoCompressionMasks) {
        if (!mask.empty() && (IsInternalFileMatchMask(name, mask) || pathMatches(path, mask))) {
            item.CompressionLevel = 0;
            item.CompressionMethod = (CompMethod == 0 || CompMethod == 8) ? 0 : 255;
            break;
        }
    }
}

// Files of the folder are taken first, then its subfolders, each in sorted name order.
void TZABaseArchiver::searchDisk(const std::string& fullMask, int searchAttr, const TStrings& exclusions,
                                 const std::string& baseDir, bool move) {
    const std::string folder = folderOf(fullMask);
    const std::string pattern = nameOf(fullMask);
    std::vector<zaos::DirEntry> entries = zaos::listDirectory(folder);
    // Directory order differs between systems; sorted, the same tree gives the same archive.
    std::sort(entries.begin(), entries.end(),
              [](const zaos::DirEntry& a, const zaos::DirEntry& b) { return a.name < b.name; });
    const std::uint32_t fileAttr = static_cast<std::uint32_t>(searchAttr) & ~0x10u;
    for (const zaos::DirEntry& e : entries) {
        if ((e.attributes & 0x10) != 0) continue;
        const std::uint32_t a = e.attributes & ~0x10u;
        // A file is taken when it shares an attribute bit with the search. A file with no bits is
        // taken only when the search holds all of 0x27: with 0x3F, fileAttr is 0x2F, and a file
        // with attributes 0 passes.
        const bool taken = (a & fileAttr) != 0 || (a == 0 && (searchAttr & 0x27) == 0x27);
        if (!taken || !IsInternalFileMatchMask(e.name, pattern)) continue;
        const std::string path = folder + e.name;
        if (isExcludedPath(path, false, exclusions)) continue;
        addCandidate(path, false, baseDir, move);
    }
    // Subfolders are visited only when the search includes the directory bit or Recurse is set.
    if ((searchAttr & 0x10) == 0 && !Options.Recurse) return;
    for (const zaos::DirEntry& e : entries) {
        if ((e.attributes & 0x10) == 0) continue;
        const std::string path = folder + e.name;
        if (isExcludedPath(path, true, exclusions)) continue;
        // Joins with the folder's own last character; an empty folder joins with "/".
        const std::string separator = folder.empty() ? "/" : std::string(1, folder.back());
        // With the directory bit, a subfolder that matches the mask is added with all its
        // contents. Trying the name with "." appended lets "*.*" match a name without a dot. Under
        // Recurse alone, the search goes down with the same pattern.
        if ((searchAttr & 0x10) != 0 && (pathMatches(path, fullMask) || pathMatches(path + ".", fullMask))) {
            addCandidate(path + separator, true, baseDir, move);
            searchDisk(path + separator + "*.*", searchAttr, exclusions, baseDir, move);
        } else if (Options.Recurse) {
            searchDisk(path + separator + pattern, searchAttr, exclusions, baseDir, move);
        }
    }
}

// Any exception cancels the update bracket and is thrown again, so a failed batch adds nothing.
void TZABaseArchiver::InternalAddFiles(const TStrings& masks, int searchAttr, const TStrings& exclusions, bool move) {
    CheckInactive();
    CheckModifySpanning();
    BatchLock lock;
    BeginUpdate();
    try {
        const std::string base = resolvedBaseDir();
        for (const std::string& mask : masks) {
            if (mask.empty()) continue;
            // A relative mask is resolved against the base folder before it is made a full path.
            std::string full = zaos::fullPath(isAbsolute(mask) ? mask : joinPath(base, mask));
            const bool wildcards = mask.find_first_of("*?") != std::string::npos;
            // A plain name of an existing file is added as it is, with no search.
            if (!wildcards && zaos::fileExists(full)) {
                if (!isExcludedPath(full, false, exclusions)) addCandidate(full, false, BaseDir, move);
                continue;
            }
            while (full.size() > 1 && isSeparator(full.back())) full.pop_back();
            // A folder named outright is that folder with its contents; searched as a mask, every
            // folder of that name further down would join it.
            if (!wildcards && zaos::directoryExists(full)) {
                if (isExcludedPath(full, true, exclusions)) continue;
                const std::string separator = full.find('\\') != std::string::npos ? "\\" : "/";
                if ((searchAttr & 0x10) != 0) addCandidate(full + separator, true, BaseDir, move);
                searchDisk(full + separator + "*.*", searchAttr, exclusions, BaseDir, move);
                continue;
            }
            // Whatever is left, wildcards or a name not found, is searched as a mask in its
            // folder.
            searchDisk(full, searchAttr, exclusions, BaseDir, move);
        }
        EndUpdate();
    } catch (...) {
        CancelUpdate();
        throw;
    }
}

void TZABaseArchiver::AddFiles() {
    CheckInactive();
    TStrings exclusions = ExclusionMasks;
    // The archive's own file is excluded so that it is not added into itself.
    if (!FileName.empty()) exclusions.push_back(zaos::fullPath(FileName));
    InternalAddFiles(FileMasks, Options.SearchAttr, exclusions, false);
}

void TZABaseArchiver::AddFiles(const std::string& fileMask, int searchAttr, const std::string& exclusionMask) {
    CheckInactive();
    TStrings exclusions;
    if (!exclusionMask.empty()) exclusions.push_back(exclusionMask);
    if (!FileName.empty()) exclusions.push_back(zaos::fullPath(FileName));
    // A current volume with a name of its own is excluded as well.
    if (!CurrentVolumeFileName.empty() && !samePath(CurrentVolumeFileName, FileName)) {
        exclusions.push_back(zaos::fullPath(CurrentVolumeFileName));
    }
    InternalAddFiles({fileMask}, searchAttr, exclusions, false);
}

// The archive's own file is excluded here too: moving it into itself would delete the archive.
void TZABaseArchiver::MoveFiles() {
    CheckInactive();
    CheckModifySpanning();
    TStrings exclusions = ExclusionMasks;
    if (!FileName.empty()) exclusions.push_back(zaos::fullPath(FileName));
    InternalAddFiles(FileMasks, Options.SearchAttr, exclusions, true);
}

void TZABaseArchiver::MoveFiles(const std::string& fileMask, int searchAttr, const std::string& exclusionMask) {
    CheckInactive();
    TStrings exclusions;
    if (!exclusionMask.empty()) exclusions.push_back(exclusionMask);
    if (!FileName.empty()) exclusions.push_back(zaos::fullPath(FileName));
    InternalAddFiles({fileMask}, searchAttr, exclusions, true);
}

// ---- Data from memory -------------------------------------------------------------------------

void TZABaseArchiver::AddFromStream(const std::string& fileName, TStream* stream, std::int64_t position,
                                    std::int64_t count, std::uint32_t attributes, std::uint32_t dosDateTime) {
    CheckInactive();
    CheckModifySpanning();
    // A null stream is refused before the update bracket begins, so nothing needs cancelling.
    if (stream == nullptr) throw EZAException(TZANativeError::NilStream, this);
    BeginUpdate();
    try {
        ProgressEnabled = false;
        // The name comes from fileName alone, and a trailing separator makes the item a folder.
        const int index = AddFileInit(fileName, BaseDir, false);
        if (index >= 0) {
            TDirItem& item = *dirManager_->CentralDir.GetItemPtr(index);
            // The caller's attributes always win. A dosDateTime of 0 keeps the current time that
            // fillDirItem set.
            item.ExternalFileAttributes = attributes;
            if (dosDateTime != 0) {
                item.LastModFileDate = static_cast<std::uint16_t>(dosDateTime >> 16);
                item.LastModFileTime = static_cast<std::uint16_t>(dosDateTime & 0xFFFF);
            }
            // An empty source is copied too: nothing to keep alive past the bracket.
            if (count != 0 || stream->GetSize() <= position) {
                auto copy = std::make_unique<TMemoryStream>();
                stream->SetPosition(position);
                copy->CopyFrom(*stream, count);
                item.DataStream = copy.release();
                item.OwnsDataStream = true;
                item.DataStreamPosition = 0;
                item.DataStreamCount = -1;
            } else {
                // With count 0 and data left, the caller's stream is used from position and is not
                // owned, so it must stay valid until the data is written.
                item.DataStream = stream;
                item.OwnsDataStream = false;
                item.DataStreamPosition = position;
                item.DataStreamCount = -1;
            }
        }
        EndUpdate();
    } catch (...) {
        CancelUpdate();
        throw;
    }
}

void TZABaseArchiver::AddFromBuffer(const std::string& fileName, const void* buffer, std::int64_t count,
                                    std::uint32_t attributes, std::uint32_t dosDateTime) {
    // A negative count is treated as 0, giving an empty item.
    TReadOnlyMemoryStream stream(buffer, static_cast<std::size_t>(count < 0 ? 0 : count));
    // Copied: the caller's buffer need not outlive an enclosing update bracket.
    AddFromStream(fileName, &stream, 0, count < 0 ? 0 : count, attributes, dosDateTime);
}

void TZABaseArchiver::AddFromString(const std::string& fileName, const std::string& text, std::uint32_t attributes,
                                    std::uint32_t dosDateTime) {
    // Passes the string's bytes, without a terminating zero, as the item's data.
    AddFromBuffer(fileName, text.data(), static_cast<std::int64_t>(text.size()), attributes, dosDateTime);
}

} // namespace tarnwick
