// Changing existing items: deleting, refreshing from disk, renaming (folders with their
// contents), attributes and comments. Each operation marks items inside its own update bracket;
// closing the bracket writes the archive.
#include <algorithm>
#include <vector>

#include "core/utf8.h"
#include "zip/os/os.h"
#include "zip/zastrfunc.h"
#include "zip/ziparchiver_shared.h"

namespace tarnwick {
namespace {

// Replaces every occurrence of from in text by to, ignoring case. The match runs on the lower
// case of both, character by character, and is cut from text at the same characters: in UTF-8 a
// character's lower case may have another length (the Turkish "I" and dotless "i").
std::string replaceIgnoringCase(const std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern would match everywhere, so the text comes back unchanged.
    if (from.empty()) return text;
    const std::string lowerFrom = ZAAnsiLowerCase(from);
    std::string lowerText;
    std::vector<std::size_t> textAt, lowerAt; // where each character starts, and one past the end
    // Builds lowerText one character at a time, recording for character k its byte offset in text
    // (textAt[k]) and in lowerText (lowerAt[k]); both arrays rise strictly, which the binary
    // searches below rely on.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        nextCodePoint(text, pos);
        textAt.push_back(start);
        lowerAt.push_back(lowerText.size());
        lowerText += ZAAnsiLowerCase(text.substr(start, pos - start));
    }
    // The closing entries let a match ending at the last character map its end, and make
    // lowerAt.size() - 1 the character count; for an empty text the search loop never runs and the
    // result is empty.
    textAt.push_back(text.size());
    lowerAt.push_back(lowerText.size());
    std::string out;
    std::size_t character = 0; // the first character not yet copied
    for (std::size_t first = 0; first < lowerAt.size() - 1;) {
        // Example: with text "AbcABC", from "abc" and to "x", the hits at lower offsets 0 and 3
        // both start and end on character boundaries, so each is replaced and the result is "xx".
        const std::size_t hit = lowerText.find(lowerFrom, lowerAt[first]);
        if (hit == std::string::npos) break;
        // Maps the byte hit back to characters: begin is the first character starting at or after
        // the hit, and end is the first starting at or after its end.
        const auto begin = std::lower_bound(lowerAt.begin(), lowerAt.end(), hit);
        const auto end = std::lower_bound(begin, lowerAt.end(), hit + lowerFrom.size());
        if (*begin != hit || end == lowerAt.end() || *end != hit + lowerFrom.size()) {
            // A hit that begins inside a character's lower form resumes at the next whole
            // character. One that begins on a boundary but ends inside a character resumes one
            // character later, so the loop always advances.
            first = static_cast<std::size_t>(begin - lowerAt.begin()) + (*begin == hit ? 1 : 0);
            continue; // not on whole characters
        }
        const auto hitFirst = static_cast<std::size_t>(begin - lowerAt.begin());
        const auto hitEnd = static_cast<std::size_t>(end - lowerAt.begin());
        // Copies the original bytes, not the lowered ones, between the previous match and this
        // one, so text outside matches keeps its case.
        out += text.substr(textAt[character], textAt[hitFirst] - textAt[character]) + to;
        character = first = hitEnd;
    }
    // Whatever follows the last match is copied unchanged.
    return out + text.substr(textAt[character]);
}

std::string withSlashes(std::string name) {
    // Example: "docs\a.txt" becomes "docs/a.txt", the separator that stored names use.
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Runs body inside an update bracket; an exception drops the bracket's changes.
template <typename Body>
void inUpdate(TZABaseArchiver& archiver, Body body) {
    archiver.BeginUpdate();
    // EndUpdate sits inside the try, so a failure while writing cancels the bracket just as one
    // thrown by body does; the exception is then rethrown to the caller.
    try {
        body();
        archiver.EndUpdate();
    } catch (...) {
        archiver.CancelUpdate();
        throw;
    }
}

} // namespace

void TZABaseArchiver::markChanged(TDirItem& item, TZAProcessOperation operation) {
    // A rename wins over an attribute or comment change; new data wins over all of them.
    if (item.Modified) {
        // An item already marked poUpdate or poDelete is left as it is by any call here, and a
        // repeated change of the same kind leaves the operation unchanged; an unmodified item
        // takes whatever operation is given.
        const bool keepsData = item.Operation == poChangeAttr || item.Operation == poChangeComment;
        if (!(operation == poRename && keepsData)) return;
    }
    item.Modified = true;
    item.Operation = static_cast<std::uint8_t>(operation);
}

// ---- Batches ---------------------------------------------------------------------------------

void TZABaseArchiver::DeleteFiles() {
    CheckInactive();
    // The checks run before the bracket opens, so a refused call leaves no bracket open.
    CheckModifySpanning();
    inUpdate(*this, [this] {
        TagFiles();
        // ProcessTaggedFiles hands tagged items by index to the callback; a delete needs neither
        // the name nor the folder argument.
        ProcessTaggedFiles(poDelete,
                           [this](int index, const std::string&, const std::string&) { DeleteTaggedFile(index); });
    });
}

void TZABaseArchiver::DeleteFiles(const std::string& fileMask, int searchAttr, const std::string& exclusionMask) {
    CheckInactive();
    CheckModifySpanning();
    // Capturing by reference is fine here because the lambda runs before this call returns, while
    // the mask arguments are still alive.
    inUpdate(*this, [&] {
        TagFiles(fileMask, searchAttr, exclusionMask);
        ProcessTaggedFiles(poDelete,
                           [this](int index, const std::string&, const std::string&) { DeleteTaggedFile(index); });
    });
}

void TZABaseArchiver::UpdateFiles() {
    CheckInactive();
    CheckModifySpanning();
    inUpdate(*this, [this] {
        TagFiles();
        // Each tagged item is refreshed from destDir + itemName on disk, subject to the checks in
        // UpdateTaggedFile.
        ProcessTaggedFiles(poUpdate, [this](int index, const std::string& itemName, const std::string& destDir) {
            UpdateTaggedFile(index, itemName, destDir);
        });
    });
}

void TZABaseArchiver::UpdateFiles(const std::string& fileMask, int searchAttr, const std::string& exclusionMask) {
    CheckInactive();
    CheckModifySpanning();
    inUpdate(*this, [&] {
        TagFiles(fileMask, searchAttr, exclusionMask);
        ProcessTaggedFiles(poUpdate, [this](int index, const std::string& itemName, const std::string& destDir) {
            UpdateTaggedFile(index, itemName, destDir);
        });
    });
}

// The index and bracket checks happen in DeleteItem, which throws on a bad index or outside an
// update.
void TZABaseArchiver::DeleteTaggedFile(int index) { DeleteItem(index); }

void TZABaseArchiver::UpdateTaggedFile(int index, const std::string& itemName, const std::string& destDir) {
    const TDirItem& item = *dirManager_->CentralDir.GetItemPtr(index);
    // Folders have no file data to refresh, and an item whose file is missing on disk is silently
    // skipped.
    if (item.IsFolder()) return;
    const std::string path = destDir + itemName;
    if (!zaos::fileExists(path)) return;
    // Bit 0 of the external attributes is the DOS read-only flag; such items are left alone unless
    // ReplaceReadOnly is set.
    if (!Options.ReplaceReadOnly && (item.ExternalFileAttributes & 1) != 0) return;
    // Packs the DOS date into the high 16 bits and the time into the low 16, so a later moment
    // compares greater as one integer; for example, date 0x5A21 and time 0x6000 give 0x5A216000.
    const std::uint32_t itemTime = (static_cast<std::uint32_t>(item.LastModFileDate) << 16) | item.LastModFileTime;
    std::uint32_t fileTime = 0;
    // If the file's time cannot be read, known is false and the newer and older modes never
    // update.
    const bool known = zaos::fileDosDateTime(path, fileTime);
    bool update = false;
    switch (Options.OverwriteMode) {
    case omPrompt: {
        // The handler starts from update = true and may clear it; any change it makes to shown is
        // not used.
        std::string shown = itemName;
        update = true;
        DoOnConfirmOverwrite(path, shown, update);
        break;
    }
    case omAlways: update = true; break;
    case omNever: update = false; break;
    case omIfNewer: update = known && fileTime > itemTime; break;
    case omIfOlder: update = known && fileTime < itemTime; break;
    }
    // UpdateItem throws if the index is out of range or no bracket is open.
    if (update) UpdateItem(index, path);
}

void TZABaseArchiver::DeleteItem(int index) {
    TZADirArray& dir = dirManager_->CentralDir;
    // The index is checked first, so a bad index reports that error even outside a bracket.
    if (index < 0 || index >= dir.GetCount()) throw EZAException(TZANativeError::DeleteItemIndex, this);
    if (UpdateCount <= 0) throw EZAException(TZANativeError::DeleteOutsideUpdate, this);
    dir.DeleteItem(index);
}

// The item keeps its stored name and comment; only its data and what describes it change.
void TZABaseArchiver::UpdateItem(int index, const std::string& sourcePath) {
    TZADirArray& dir = dirManager_->CentralDir;
    if (index < 0 || index >= dir.GetCount()) throw EZAException(TZANativeError::UpdateItemIndex, this);
    if (UpdateCount <= 0) throw EZAException(TZANativeError::UpdateOutsideUpdate, this);
    // A copy is taken before FillDirItem refills the entry from sourcePath, so the fields restored
    // below come from the archive and not from the file on disk.
    const TDirItem before = *dir.GetItemPtr(index);
    FillDirItem(index, sourcePath, true);
    TDirItem& item = *dir.GetItemPtr(index);
    item.FileName = before.FileName;
    item.RawFileName = before.RawFileName;
    item.LoadedFileName = before.LoadedFileName;
    item.FileNameLength = before.FileNameLength;
    item.FileComment = before.FileComment;
    item.FileCommentLength = before.FileCommentLength;
    // Bit 11 (0x0800) of the general purpose flag marks the name and comment as UTF-8. OR-ing it
    // in keeps that flag for the restored name, while a bit already set by FillDirItem is not
    // cleared.
    item.GeneralPurposeBitFlag =
        static_cast<std::uint16_t>(item.GeneralPurposeBitFlag | (before.GeneralPurposeBitFlag & 0x0800));
    // Operation is set directly rather than through markChanged, so new data overrides a pending
    // rename, attribute or comment change.
    item.Operation = poUpdate;
}

// ---- Names, attributes, comments -------------------------------------------------------------

void TZABaseArchiver::renameItem(TDirItem& item, const std::string& oldName, const std::string& newName) {
    // OldFileName records the name from before the first rename only: after "a.txt" is renamed to
    // "b.txt" and then "c.txt", it still holds "a.txt".
    if (!(item.Modified && item.Operation == poRename)) item.OldFileName = item.FileName;
    // Only the part matching oldName, ignoring case, is replaced; a name that does not contain it
    // stays the same but is still marked renamed.
    item.FileName = replaceIgnoringCase(item.FileName, oldName, newName);
    item.FileNameLength = static_cast<std::uint16_t>(item.FileName.size());
    markChanged(item, poRename);
}

void TZABaseArchiver::RenameFile(const std::string& oldName, const std::string& newName) {
    CheckInactive();
    inUpdate(*this, [&] {
        TZAArchiveItem found;
        // Only the first item matching oldName is renamed; when none is found the exception
        // cancels the bracket.
        if (!FindFirst(oldName, found, "", kAnyItem))
            throw EZAException(TZANativeError::RenameItemNotFound, {oldName}, this);
        TZADirArray& dir = dirManager_->CentralDir;
        // Both names are converted to forward slashes, so a name given with backslashes still
        // matches the stored names.
        const std::string from = withSlashes(oldName);
        const std::string to = withSlashes(newName);
        TDirItem& item = *dir.GetItemPtr(found.InternalSearchRec.Index);
        const bool folder = item.IsFolder();
        // The folder's old name is saved before renaming, because it is the prefix its contents
        // are found by.
        std::string folderName = item.FileName;
        renameItem(item, from, to);
        if (folder) {
            // Everything below the folder moves with it.
            if (folderName.empty() || folderName.back() != '/') folderName += '/';
            for (int i = 0; i < dir.GetCount(); ++i) {
                TDirItem& below = *dir.GetItemPtr(i);
                // The folder itself and entries no longer than the prefix are skipped, and the
                // prefix comparison ignores case.
                if (i == found.InternalSearchRec.Index || below.FileName.size() <= folderName.size()) continue;
                if (!ZASameText(below.FileName.substr(0, folderName.size()), folderName)) continue;
                std::string toFolder = item.FileName;
                while (!toFolder.empty() && toFolder.back() == '/') toFolder.pop_back();
                if (!(below.Modified && below.Operation == poRename)) below.OldFileName = below.FileName;
                // Example: renaming folder "docs/" to "papers/" turns "Docs/a.txt" into
                // "papers/a.txt"; trailing slashes are stripped from the new folder name and
                // exactly one is put back.
                below.FileName = toFolder + "/" + below.FileName.substr(folderName.size());
                below.FileNameLength = static_cast<std::uint16_t>(below.FileName.size());
                markChanged(below, poRename);
            }
        }
    });
}

void TZABaseArchiver::ChangeFilesAttr(const std::string& fileMask, std::uint32_t attributes) {
    CheckInactive();
    inUpdate(*this, [&] {
        TZAArchiveItem found;
        bool any = false;
        // Every match of fileMask changes inside this one bracket, so all of them are written
        // together when it closes.
        for (bool more = FindFirst(fileMask, found, "", kAnyItem); more; more = FindNext(found)) {
            TDirItem& item = *dirManager_->CentralDir.GetItemPtr(found.InternalSearchRec.Index);
            // 0x10 is the DOS directory bit, and folders keep it whatever attributes are given;
            // for example, 0x01 on a folder becomes 0x11.
            item.ExternalFileAttributes = item.IsFolder() ? (attributes | 0x10) : attributes;
            markChanged(item, poChangeAttr);
            any = true;
        }
        // No match throws, which cancels the bracket so nothing is written.
        if (!any) throw EZAException(TZANativeError::AttributeItemNotFound, {fileMask}, this);
    });
}

void TZABaseArchiver::ChangeFilesIntAttr(const std::string& fileMask, std::uint16_t attributes) {
    CheckInactive();
    inUpdate(*this, [&] {
        TZAArchiveItem found;
        bool any = false;
        for (bool more = FindFirst(fileMask, found, "", kAnyItem); more; more = FindNext(found)) {
            TDirItem& item = *dirManager_->CentralDir.GetItemPtr(found.InternalSearchRec.Index);
            // The internal attributes are stored as given, for folders too.
            item.InternalFileAttributes = attributes;
            markChanged(item, poChangeAttr);
            any = true;
        }
        if (!any) throw EZAException(TZANativeError::CommentItemNotFound, {fileMask}, this);
    });
}

void TZABaseArchiver::ChangeFilesComment(const std::string& fileMask, const std::string& comment) {
    CheckInactive();
    inUpdate(*this, [&] {
        TZAArchiveItem found;
        bool any = false;
        for (bool more = FindFirst(fileMask, found, "", kAnyItem); more; more = FindNext(found)) {
            TDirItem& item = *dirManager_->CentralDir.GetItemPtr(found.InternalSearchRec.Index);
            // The comment is cut to 65535 bytes, the most a 16-bit comment length can hold.
            item.FileComment = comment.substr(0, 65535);
            item.FileCommentLength = static_cast<std::uint16_t>(item.FileComment.size());
            markChanged(item, poChangeComment);
            any = true;
        }
        if (!any) throw EZAException(TZANativeError::AttributeItemNotFound, {fileMask}, this);
    });
}

void TZABaseArchiver::SetFileComment(const std::string& comment) {
    CheckInactive();
    CheckModifySpanning();
    // Inside an open bracket the comment is only stored, and it is written when the outer bracket
    // ends; in spanning mode it is only stored here.
    if (GetInUpdate() || spanningMode_ != smNone) {
        dirManager_->ArchiveComment = comment.substr(0, 65535);
        return;
    }
    // Through a bracket of its own, so a failed write puts the old bytes back.
    BeginUpdate();
    // The comment is set after BeginUpdate, inside the bracket that EndUpdate then writes.
    dirManager_->ArchiveComment = comment.substr(0, 65535);
    try {
        EndUpdate();
    } catch (...) {
        CancelUpdate();
        throw;
    }
}

} // namespace tarnwick
