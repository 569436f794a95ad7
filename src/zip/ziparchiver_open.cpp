// The archiver's life: construction, opening (a file, in memory or a caller's stream), closing
// with the pending update written, switching Active and InMemory, and validation. The top of the
// component: it uses the update, the stream and extraction; nothing below calls back up here.
#include <string>

#include "zip/os/os.h"
#include "zip/ziparchiver_shared.h"

namespace tarnwick {

TZABaseArchiver::TZABaseArchiver(TComponent* owner) : TComponent(owner) {
    // The current volume is initialised and the compression level is set before any archive is
    // opened.
    CurrentVolume.Init();
    SetCompressionLevel(clFastest);
}

// Closing writes any pending update and swallows its errors, so destruction does not throw.
TZABaseArchiver::~TZABaseArchiver() { CloseArchive(); }

TZipArchiver::TZipArchiver(TComponent* owner) : TZABaseArchiver(owner) {
    UseZipSignatures = true;
    Zip64Mode = zmDisabled;
    // This runs after the base constructor has set the level, so the method follows it: 8
    // (deflate) when the compression mode is above zero, 0 (stored) otherwise.
    SetCompMethod();
}

void TZipArchiver::SetCompMethod() { CompMethod = GetCompressionMode() > 0 ? 8 : 0; }

void TZABaseArchiver::OpenArchive() { OpenArchive(defaultOpenMode()); }

void TZABaseArchiver::OpenArchive(std::uint16_t mode) {
    // The mode is checked before closing, so an invalid mode leaves the current archive open.
    checkOpenMode(mode);
    CloseArchive();
    openArchiveStream(mode);
}

void TZABaseArchiver::OpenArchive(TStream* stream, bool create) {
    // A caller's stream cannot be split into volumes, and this is refused before anything is
    // closed.
    if (spanningMode_ != smNone) throw EZAException(TZANativeError::CustomStreamVolumes, this);
    CloseArchive();
    IsCustomStream = true;
    // Creating truncates the stream, so any existing content is lost.
    if (create) stream->SetSize(0);
    dirManager_ = newDirManager(stream, create);
    setArchiveStream(stream, false);
    try {
        if (create) {
            CurrentVolume.SetFirstVolume(true);
            // A new archive gets an empty directory written at once, so the stream holds a
            // readable archive.
            dirManager_->SaveDir(false, nullptr);
        } else {
            dirManager_->LoadDir();
        }
    } catch (...) {
        // On failure the stream pointer and directory manager are dropped and active_ stays false,
        // leaving the archiver closed.
        archiveStream_ = nullptr;
        dirManager_.reset();
        throw;
    }
    active_ = true;
    // AfterOpen fires only after a successful open.
    if (AfterOpen) AfterOpen(this);
}

void TZABaseArchiver::ReadDirectory(std::uint16_t mode, const std::function<void(const TDirItem&)>& each) {
    // An open archive is walked through its loaded directory and stays open.
    if (active_) {
        dirManager_->ForEachItem(each);
        return;
    }
    checkOpenMode(mode);
    CloseArchive();
    {
        // keepDirectory_ is cleared only while opening; FlagRestorer puts the old value back when
        // the block ends.
        FlagRestorer restore(keepDirectory_);
        keepDirectory_ = false;
        openArchiveStream(mode);
    }
    try {
        dirManager_->ForEachItem(each);
    } catch (...) {
        // The temporary archive is closed whether or not the callback throws.
        CloseArchive();
        throw;
    }
    CloseArchive();
}

void TZABaseArchiver::CloseArchive() {
    if (active_) {
        try {
            // Pending changes are written first; a still-empty stream then gets an empty
            // directory, so a newly created archive is left as a valid file.
            ForceUpdate();
            if (archiveStream_ != nullptr && dirManager_ && archiveStream_->GetSize() == 0)
                dirManager_->SaveDir(false, nullptr);
        } catch (...) {
            // Closing never fails; the archive ends closed whatever happened.
        }
        active_ = false;
    }
    // This cleanup runs even when the archive was not active.
    prefetch_.reset();
    forgetPlan();
    freeArchiveStream();
    dirManager_.reset();
}

bool TZABaseArchiver::IsValidArchiveFile() {
    // An open archive counts as valid without further checks.
    if (active_) return true;
    if (!zaos::fileExists(FileName)) return false;
    const TZASpanningMode savedMode = spanningMode_;
    FlagRestorer restore(OpenDamagedArchives);
    bool result = false;
    try {
        bool loaded = false;
        {
            TZAFileStream stream(FileName, 64);
            OpenDamagedArchives = false;
            TZADirManager manager(&stream, false, this);
            // A central directory end record is enough. Otherwise loading is tried first as a
            // split archive and then as a single one, which must hold at least one item.
            if (manager.HasCentralDirEnd()) {
                result = true;
            } else {
                spanningMode_ = smSplitting;
                try {
                    manager.LoadDir();
                    loaded = true;
                } catch (...) {
                    spanningMode_ = smNone;
                    try {
                        manager.LoadDir();
                        loaded = manager.CentralDir.GetCount() > 0;
                    } catch (...) {
                        loaded = false;
                    }
                }
            }
        }
        // The stream is already closed here. An archive with no end record but a loadable
        // directory is opened as damaged and its items are tested; only a passing test makes it
        // valid.
        if (!result && loaded) {
            OpenDamagedArchives = true;
            try {
                OpenArchive(static_cast<std::uint16_t>(64));
                TestFiles("*.*", kAnyItem, "");
                CloseArchive();
                result = true;
            } catch (...) {
                CloseArchive();
                result = false;
            }
        }
    } catch (...) {
        result = false;
    }
    // The spanning mode is put back on every path, and OpenDamagedArchives is restored when
    // restore goes out of scope.
    spanningMode_ = savedMode;
    return result;
}

void TZABaseArchiver::SetInMemory(bool value) {
    if (value == inMemory_) return;
    if (active_) {
        if (!value) {
            // Leaving memory needs a file name to write the archive to.
            if (FileName.empty()) throw EZAException(TZANativeError::InMemoryWithoutFileName, this);
            // A new in-memory archive is still empty; copied as it is, the file could not be
            // reopened. Write its directory first, as closing would.
            if (archiveStream_->GetSize() == 0) dirManager_->SaveDir(false, nullptr);
            {
                // The whole in-memory stream is copied from position 0 into FileName, and the file
                // stream closes at the end of this block, before the archive is reopened.
                TZAFileStream file(FileName, 0xFFFF);
                archiveStream_->SetPosition(0);
                file.CopyFrom(*archiveStream_, archiveStream_->GetSize());
            }
            CloseArchive();
            inMemory_ = false;
        } else {
            CloseArchive();
            inMemory_ = true;
        }
        // Reopening in the new mode keeps the archive active across the switch.
        OpenArchive();
    }
    // When the archive is inactive, only the flag changes.
    inMemory_ = value;
}

void TZABaseArchiver::SetActive(bool value) {
    if (value == active_) return;
    if (value) {
        // Opens with the default mode.
        OpenArchive();
    } else {
        CloseArchive();
    }
}

} // namespace tarnwick
