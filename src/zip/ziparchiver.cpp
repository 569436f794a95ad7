// The component's shape: construction, properties, guards, the process-wide batch lock and the
// DoOn... methods that raise every event and supply the default behaviour.
#include "zip/ziparchiver_shared.h"

#include <algorithm>
#include <mutex>

#include "zip/os/os.h"
#include "zip/zaconst.h"

namespace tarnwick {
namespace {

// One recursive mutex for the whole process, made on first use. A thread that already holds it may
// Lock again, but each Lock needs its own Unlock.
std::recursive_mutex& batchLock() {
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

int ShareModeToInt(TZAFileShareMode mode) {
    // Each share mode maps to a fixed value; a value outside the enum falls through to 0.
    switch (mode) {
    case smShareCompat: return 0;
    case smShareExclusive: return 16;
    case smShareDenyWrite: return 32;
    case smShareDenyRead: return 48;
    case smShareDenyNone: return 64;
    }
    return 0;
}

// The base copies nothing, so Assign from an unrelated type leaves the target unchanged.
void TPersistent::Assign(const TPersistent&) {}

void TZAOptions::Assign(const TPersistent& source) {
    // dynamic_cast gives nullptr for any other type, which then goes to the base Assign.
    if (const auto* other = dynamic_cast<const TZAOptions*>(&source)) {
        StorePath = other->StorePath;
        Recurse = other->Recurse;
        ShareMode = other->ShareMode;
        OverwriteMode = other->OverwriteMode;
        CreateDirs = other->CreateDirs;
        ReplaceReadOnly = other->ReplaceReadOnly;
        SetAttributes = other->SetAttributes;
        SearchAttr = other->SearchAttr;
        FlushBuffers = other->FlushBuffers;
        OEMFileNames = other->OEMFileNames;
        return;
    }
    TPersistent::Assign(source);
}

void TZASpanningOptions::Assign(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TZASpanningOptions*>(&source)) {
        AdvancedNaming = other->AdvancedNaming;
        FirstVolumeSize = other->FirstVolumeSize;
        VolumeSize = other->VolumeSize;
        // Copies the private custom size too, so a vsCustom setting survives the copy.
        customVolumeSize_ = other->customVolumeSize_;
        SaveOnFirstDisk = other->SaveOnFirstDisk;
        return;
    }
    TPersistent::Assign(source);
}

std::int64_t TZASpanningOptions::GetVolumeSize(int volume) const {
    // A FirstVolumeSize above 0 overrides only volume 0; later volumes follow VolumeSize.
    if (volume == 0 && FirstVolumeSize > 0) return FirstVolumeSize;
    constexpr std::int64_t MiB = 1048576;
    switch (VolumeSize) {
    // -1 means no fixed limit. It is also returned for a value outside the enum.
    case vsAutoDetect: return -1;
    case vsCustom: return customVolumeSize_;
    case vs1_44MB: return 1457664;
    // Sizes are whole mebibytes, so vs100MB gives 100 * 1048576 = 104857600 bytes.
    case vs100MB: return 100 * MiB;
    case vs200MB: return 200 * MiB;
    case vs250MB: return 250 * MiB;
    case vs600MB: return 600 * MiB;
    case vs650MB: return 650 * MiB;
    case vs700MB: return 700 * MiB;
    case vs4700MB: return 4700 * MiB;
    }
    return -1;
}

void TZABaseArchiver::SetCompMethod() { CompMethod = 0xFFFF; }

void TZABaseArchiver::SetCompressionLevel(TZACompressionLevel level) {
    // Indexed by level, so the levels must keep the order clNone, clFastest, clNormal, clMax. For
    // example, clNormal gives mode 6.
    static constexpr std::uint8_t kModes[] = {0, 1, 6, 9};
    compressionLevel_ = level;
    compressionMode_ = kModes[level];
    // Both compression setters end by resetting CompMethod.
    SetCompMethod();
}

void TZABaseArchiver::SetCompressionMode(std::uint8_t mode) {
    // Modes run from 0 to 9; a higher one throws before any field changes.
    if (mode > 9) throw EZAException(TZANativeError::CompressionModeRange, this);
    compressionMode_ = mode;
    // Modes fall into buckets: 0 none, 1..3 fastest, 4..6 normal, 7..9 max. Mode 5 gives clNormal,
    // yet setting clNormal afterwards makes the mode 6.
    compressionLevel_ = mode == 0 ? clNone : mode <= 3 ? clFastest : mode <= 6 ? clNormal : clMax;
    SetCompMethod();
}

std::string TZABaseArchiver::GetCurrentVersion() const {
    // The version 2.64 with two decimals and a blank, written out: the separator is "." whatever
    // the user's settings, and formatting a double would link the standard library's whole
    // floating-point formatter into setup.exe.
    return "2.64 ";
}

void TZABaseArchiver::SetSpanningMode(TZASpanningMode mode) {
    // Only a closed archive may change its spanning mode.
    if (active_) throw Exception("Cannot set spanning mode on open archive");
    spanningMode_ = mode;
}

bool TZABaseArchiver::GetEncrypted() const {
    // For an open archive with items, the directory decides. Otherwise the answer is only whether
    // a password is set.
    if (active_ && dirManager_ && dirManager_->CentralDir.GetCount() > 0) return dirManager_->IsEncrypted();
    return !Password.empty();
}

bool TZABaseArchiver::GetExists() const { return zaos::fileExists(FileName); }

std::int64_t TZABaseArchiver::GetArchiveSize() {
    CheckInactive();
    // CheckInactive throws when no archive is open, so archiveStream_ is touched only while
    // active.
    return archiveStream_->GetSize();
}

std::string TZABaseArchiver::GetFileComment() const {
    if (!active_ || !dirManager_) return {};
    return dirManager_->ArchiveComment;
}

void TZABaseArchiver::CheckInactive() const {
    if (!active_) throw EZAException(TZANativeError::ArchiveNotOpen, this);
}

void TZABaseArchiver::CheckInUpdate() const {
    if (UpdateCount > 0) throw EZAException(TZANativeError::UpdateNotEnded, this);
}

void TZABaseArchiver::CheckModifySpanning() const {
    // A spanned or split archive that holds items may change only while UpdateCount is above 0. An
    // empty archive, or smNone, passes.
    if (UpdateCount <= 0 && dirManager_ && dirManager_->CentralDir.GetCount() > 0 && spanningMode_ != smNone) {
        throw EZAException(TZANativeError::ModifyVolumes, this);
    }
}

void TZABaseArchiver::Lock() { batchLock().lock(); }
void TZABaseArchiver::Unlock() { batchLock().unlock(); }

// ---- Events ------------------------------------------------------------------------------------

void TZABaseArchiver::DoOnOverallProgress(double progress, TZAProcessOperation operation, TZAProgressPhase phase,
                                          bool& cancel) {
    // Without a handler cancel is forced to false, whatever the caller passed in.
    if (OnOverallProgress) {
        OnOverallProgress(this, progress, operation, phase, cancel);
    } else {
        cancel = false;
    }
}

void TZABaseArchiver::DoOnFileProgress(const std::string& fileName, double progress, TZAProcessOperation operation,
                                       TZAProgressPhase phase, bool& cancel) {
    if (OnFileProgress) {
        // The handler sees a copy with backslashes, and the caller's name keeps its slashes.
        std::string name = fileName;
        std::replace(name.begin(), name.end(), '/', '\\');
        OnFileProgress(this, name, progress, operation, phase, cancel);
    } else {
        cancel = false;
    }
}

void TZABaseArchiver::DoOnCopyTempFileProgress(double progress, TZAProgressPhase phase, bool& cancel) {
    if (OnCopyTempFileProgress) {
        OnCopyTempFileProgress(this, progress, phase, cancel);
    } else {
        cancel = false;
    }
}

void TZABaseArchiver::DoOnConfirmOverwrite(const std::string& sourceFileName, std::string& destFileName,
                                           bool& confirm) {
    // A handler decides alone, and no dialog is shown.
    if (OnConfirmOverwrite) {
        OnConfirmOverwrite(this, sourceFileName, destFileName, confirm);
        return;
    }
    switch (zaos::confirmBox(ZAFormat(_SConfirmOverwrite, {destFileName, sourceFileName}),
                             zaos::DialogButtons::yesNoAllNoAll)) {
    case zaos::DialogResult::yes: confirm = true; break;
    case zaos::DialogResult::yesToAll:
        // Yes to all and No to all also change Options.OverwriteMode, so that mode decides the
        // later files of the operation.
        confirm = true;
        Options.OverwriteMode = omAlways;
        break;
    case zaos::DialogResult::noToAll:
        confirm = false;
        Options.OverwriteMode = omNever;
        break;
    // Any other answer, such as closing the box, refuses.
    default: confirm = false; break;
    }
}

void TZABaseArchiver::DoOnConfirmProcessFile(const std::string& fileName, TZAProcessOperation operation,
                                             bool& confirm) {
    // Preset to true, so a handler that leaves confirm alone lets the file through.
    confirm = true;
    if (OnConfirmProcessFile) OnConfirmProcessFile(this, fileName, operation, confirm);
}

void TZABaseArchiver::DoOnPassword(const std::string& fileName, std::string& newPassword, bool& skipFile) {
    if (OnPassword) {
        OnPassword(this, fileName, newPassword, skipFile);
        return;
    }
    // The box starts from the current password. On cancel, newPassword is untouched and the file
    // is skipped.
    std::string value = newPassword;
    if (zaos::inputBox(ZAFormat(_SPasswordTitle, {fileName}), _SPasswordPrompt, value)) {
        newPassword = value;
    } else {
        skipFile = true;
    }
}

void TZABaseArchiver::DoOnProcessFileFailure(const std::string& fileName, TZAProcessOperation operation,
                                             int nativeError, int errorCode, const std::string& errorMessage,
                                             TZAAction& action) {
    // Preset to ignore, so a handler that leaves action alone ignores the failure.
    action = fxaIgnore;
    if (OnProcessFileFailure) {
        OnProcessFileFailure(this, fileName, operation, nativeError, errorCode, errorMessage, action);
        return;
    }
    switch (zaos::confirmBox(ZAFormat(_SOnProcessFileFailure, {errorMessage}), zaos::DialogButtons::abortRetryIgnore)) {
    case zaos::DialogResult::retry: action = fxaRetry; break;
    case zaos::DialogResult::ignore: action = fxaIgnore; break;
    // Abort, or any answer other than retry and ignore, aborts.
    default: action = fxaAbort; break;
    }
}

void TZABaseArchiver::DoOnRequestBlankVolume(int volumeNumber, std::string& volumeFileName, bool& cancel) {
    // A negative number becomes volume 0.
    if (volumeNumber < 0) volumeNumber = 0;
    // The default name is set before the handler, which may keep or replace it. The handler and
    // the dialog see the number plus one.
    volumeFileName = MakeDefaultVolumeName(FileName, volumeNumber, false);
    cancel = false;
    if (OnRequestBlankVolume) {
        OnRequestBlankVolume(this, volumeNumber + 1, volumeFileName, cancel);
        return;
    }
    // Splitting shows no dialog and leaves cancel false.
    if (spanningMode_ == smSpanning) {
        cancel = zaos::confirmBox(ZAFormat(_SOnRequestBlankDisk, {std::int64_t{volumeNumber + 1}}),
                                  zaos::DialogButtons::okCancel) != zaos::DialogResult::ok;
    }
}

void TZABaseArchiver::DoOnRequestFirstVolume(std::string& volumeFileName, bool& cancel) {
    volumeFileName = MakeDefaultVolumeName(FileName, 0, true);
    cancel = false;
    if (OnRequestFirstVolume) {
        OnRequestFirstVolume(this, volumeFileName, cancel);
        return;
    }
    if (spanningMode_ == smSpanning) {
        cancel = zaos::confirmBox(_SOnRequestFirstDisk, zaos::DialogButtons::okCancel) != zaos::DialogResult::ok;
    } else if (spanningMode_ == smSplitting) {
        // Cancels only when OpenMode differs from 0xFFFF and the default first volume file is
        // missing.
        cancel = OpenMode != 0xFFFF && !zaos::fileExists(volumeFileName);
    }
}

void TZABaseArchiver::DoOnRequestLastVolume(std::string& volumeFileName, bool& cancel) {
    volumeFileName = MakeDefaultVolumeName(FileName, -1, true);
    cancel = false;
    if (OnRequestLastVolume) {
        OnRequestLastVolume(this, volumeFileName, cancel);
        return;
    }
    if (spanningMode_ == smSpanning) {
        cancel = zaos::confirmBox(_SOnRequestLastDisk, zaos::DialogButtons::okCancel) != zaos::DialogResult::ok;
        // Asks again for as long as the file is missing, until it appears or the user cancels.
        while (!cancel && !zaos::fileExists(volumeFileName)) {
            cancel = zaos::confirmBox(ZAFormat(_SWrongDiskRequestLastDisk, {volumeFileName}),
                                      zaos::DialogButtons::okCancel) != zaos::DialogResult::ok;
        }
    } else if (spanningMode_ == smSplitting) {
        cancel = !zaos::fileExists(volumeFileName);
    }
}

void TZABaseArchiver::DoOnRequestMiddleVolume(int volumeNumber, std::string& volumeFileName, bool& cancel) {
    volumeFileName = MakeDefaultVolumeName(FileName, volumeNumber, true);
    cancel = false;
    if (OnRequestMiddleVolume) {
        OnRequestMiddleVolume(this, volumeNumber + 1, volumeFileName, cancel);
        return;
    }
    if (spanningMode_ == smSpanning) {
        cancel = zaos::confirmBox(ZAFormat(_SOnRequestMiddleDisk, {std::int64_t{volumeNumber + 1}}),
                                  zaos::DialogButtons::okCancel) != zaos::DialogResult::ok;
    } else if (spanningMode_ == smSplitting) {
        // A split set needs the file on disk; a missing file cancels.
        cancel = !zaos::fileExists(volumeFileName);
    }
}

void TZABaseArchiver::DoOnDiskFull(int volumeNumber, const std::string& volumeFileName, bool& cancel) {
    cancel = false;
    if (OnDiskFull) {
        OnDiskFull(this, volumeNumber, volumeFileName, cancel);
        return;
    }
    // A split set has nobody to change the disk: it stops at once.
    if (spanningMode_ != smSpanning) {
        cancel = true;
        return;
    }
    // What the volume needs: its size limit, or without one the least a volume must have free.
    const std::int64_t limit = SpanningOptions.GetVolumeSize(volumeNumber - 1);
    // GetVolumeSize counts the first volume as 0, hence volumeNumber - 1. With no fixed limit (-1,
    // as vsAutoDetect gives) the dialog asks for kMinimumVolumeFreeSpace + 1 bytes. With vs100MB
    // on a later volume it asks for 104857600.
    const std::int64_t required = limit > 0 ? limit : kMinimumVolumeFreeSpace + 1;
    const std::int64_t available = zaos::freeDriveSpace(volumeFileName);
    cancel = zaos::confirmBox(ZAFormat(_SOnDiskFull, {required, available}), zaos::DialogButtons::okCancel) !=
             zaos::DialogResult::ok;
}

void TZABaseArchiver::DoOnProcessVolumeFailure(TZAProcessOperation operation, int volumeNumber,
                                               const std::string& volumeFileName, bool& cancel) {
    // Without a handler, cancel stays as the caller set it.
    if (onProcessVolumeFailure_) onProcessVolumeFailure_(this, operation, volumeNumber, volumeFileName, cancel);
}

void TZABaseArchiver::DoOnStoreFile(std::string& fileName, std::uint32_t& fileAttr, std::string& comment,
                                    const std::string& originalFileName) {
    // There is no default behaviour: without a handler the values pass through unchanged.
    if (OnStoreFile) OnStoreFile(this, fileName, fileAttr, comment, originalFileName);
}

void TZABaseArchiver::DoOnExtractFile(std::string& fileName, std::uint32_t& fileAttr, const std::string& comment) {
    // The caller's own name is changed to backslashes, even when no handler is set.
    std::replace(fileName.begin(), fileName.end(), '/', '\\');
    if (OnExtractFile) OnExtractFile(this, fileName, fileAttr, comment);
}

} // namespace tarnwick
