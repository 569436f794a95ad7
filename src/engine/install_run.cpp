#include "engine/install_run.h"

#include <algorithm>

#include "cipher/myblowfish.h"
#include "core/ascii_text.h"
#include "engine/access_lists.h"
#include "engine/file_checks.h"
#include "engine/folder_creation.h"
#include "engine/program_folder_rules.h"
#include "engine/registry_entries.h"
#include "engine/registry_entry_rules.h"
#include "engine/setup_texts.h"
#include "engine/shortcut.h"
#include "engine/system_error.h"
#include "engine/transaction.h"
#include "package/deciphering_stream.h"
#include "package/registry_names.h"
#include "package/setup_folder_names.h"
#include "package/upgrade_plan.h"
#include "win32/wide_text.h"
#include "zip/zadirmanager.h"
#include "zip/zaexcept.h"
#include "zip/ziparchiver.h"

#include <windows.h>

#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tarnwick {

using win32::wide;
namespace {

using texts::kNotCompleted;

// The key under which Windows takes two paths for one file: their upper case, as NTFS compares
// names, whatever the letters.
std::wstring pathKey(const std::string& path) {
    std::wstring key = wide(path);
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, key.data(), static_cast<int>(key.size()), key.data(),
                 static_cast<int>(key.size()));
    return key;
}

constexpr const char* kDeletingTemporaryFiles = "Deleting temporary files...";
constexpr const char* kCannotCreateFolder =
    "Can't create directory!!!\nIf you don't have permissions to create directories or work with files please ask "
    "your administrator!";
constexpr const char* kCannotAccessRegistry =
    "Can't access registers!!!\nIf you don't have permissions to work with registers please ask your administrator!";

// How a run that has begun ends when something fails. Every such ending is the same: its line in
// the log, the data archive closed and every change undone, its message(s), the program ended;
// only these fields differ.
struct TRunFailure {
    std::string logLine{};           // written before anything is undone; empty when already logged
    std::string firstMessage{};      // shown on its own once the changes are undone; empty for none
    bool showsDeletingLabel = false; // the clean-up label shows before the last message
    std::string lastMessage{};       // shown last, followed by what undoing the changes did
};

// Up to count records, each as read returns it, into records; false when the package ends
// before one of them is whole (the cut record is not kept).
template <class Record, class Read>
bool readWhole(const TPackageReader& package, std::int32_t count, std::vector<Record>& records, Read read) {
    for (std::int32_t i = 0; i < count; ++i) {
        Record record = read();
        if (package.IsShort()) return false;
        records.push_back(std::move(record));
    }
    return true;
}

constexpr const char* kUndone = " Setup has undone its changes: nothing on this computer was changed.";
constexpr const char* kNotAllUndone = " Setup could not undo all of its changes; the setup log names what is left.";

class TInstallation {
public:
    TInstallation(TRunHost& host, const TRunState& state, TPackageReader& package, TRegistryAccess& registry,
                  TMyBlowfish& cipher, TZipArchiver& archiver, std::string& mainProgramPath, TRunReport& report)
        : host_(host), state_(state), package_(package), registry_(registry), cipher_(cipher), archiver_(archiver),
          mainProgramPath_(mainProgramPath), folders_(placeholderFolders(state)), report_(report),
          transaction_(state.journalPath, [&host](const std::string& line) { host.Log(line); }) {}
    ~TInstallation() {
        registry_.SetChangeObserver(nullptr);
        closeData();
    }

    bool run();

private:
    bool readRecords();
    bool openData();
    std::string missingOrImpossibleItem();
    void closeData();
    void endInFailure(const TRunFailure& failure);
    void failDamagedData(const std::string& problem);
    bool beginTransaction();
    bool changesAndTheRest();
    std::string undoChanges();
    bool makeDestination();
    std::vector<std::size_t> placementOrder() const;
    bool placeFiles();
    bool placeItem(const TFileRecord& record, const std::string& path);
    bool extractItemTo(std::int32_t number, const std::string& path);
    void failPlacement(const TFileRecord& record, const std::string& path, DWORD error);
    void placedAt(const TFileRecord& record, const std::string& path);
    bool applyRegistry();
    void makeShortcuts();
    bool registerUninstaller();
    void recordAnswers();
    TUpgradeRemovals upgradePlan() const;
    void clearTheWayForChangedShapes();
    void removeWhatIsNoLongerShipped();
    void writeLoggedString(const std::string& key, const std::string& name, const std::string& value);
    void createLoggedShortcut(const std::string& target, const std::string& link, const std::string& description);
    bool copyLogged(const std::string& from, const std::string& to);
    bool placeLogged(const std::string& path, const std::function<bool()>& place);
    void failWithoutAccess(const std::string& logLine, const std::string& first);
    bool failedChange();
    void failWrite(const std::string& path, const std::string& reason);

    std::string dataFile() const { return state_.setupFolder + "\\" + kDataFileName; }

    TRunHost& host_;
    const TRunState& state_;
    TPackageReader& package_;
    TRegistryAccess& registry_;
    TMyBlowfish& cipher_;
    TZipArchiver& archiver_;
    std::string& mainProgramPath_;
    const TPlaceholderFolders folders_;
    bool programFolderCreated_ = false;
    std::vector<TFileRecord> fileRecords_;
    std::vector<TRegistryRecord> registryRecords_;
    TRunReport& report_;
    TTransaction transaction_;
    std::unordered_set<std::wstring> placedPaths_; // keys of the destinations written by this run
    std::vector<TShortcutRecord> shortcuts_;       // the package's extra shortcuts, as read

    // The data file, read in place through the container's cipher while the archive is open.
    std::unique_ptr<TDecipheringStream> data_;
    // The archive component's handlers while the items are extracted, and what they found.
    struct TExtraction {
        std::string target;       // where the item being extracted goes
        bool started = false;     // the component found the item and began to write it
        bool nameTaken = false;   // something took the target's name since room was made there
        bool writeFailed = false; // the target could not be made or written
        std::string problem;      // the first failure, for the message
    } extraction_;
    TZAOnExtractFileEvent savedOnExtractFile_;
    TZAConfirmOverwriteEvent savedOnConfirmOverwrite_;
    TZAProcessFileFailureEvent savedOnProcessFileFailure_;
    TZAOverwriteMode savedOverwriteMode_ = omAlways;
    bool savedRecurse_ = true;
    std::string savedBaseDir_;
    // For an item placed more than once: a path that holds its bytes, to copy from; and the other
    // way round, by the path's key.
    std::unordered_map<std::int32_t, std::string> placedCopy_;
    std::unordered_map<std::wstring, std::int32_t> copyHolder_;
};

bool TInstallation::run() {
    host_.SetNavigationEnabled(false);
    SetCurrentDirectoryW(wide(state_.setupFolder).c_str());
    host_.SetProgressMax(102 * state_.itemCount);
    host_.SetProgressLabel(texts::kCopyingFiles);
    host_.ProcessMessages();

    if (!readRecords()) return false;
    host_.PhaseStarted("open");
    try {
        if (!openData()) return false;
    } catch (...) {
        closeData();
        throw;
    }
    if (!beginTransaction()) {
        closeData();
        return false;
    }
    try {
        return changesAndTheRest();
    } catch (...) {
        // The archive must not stay open on its file, nor any change stay.
        closeData();
        undoChanges();
        throw;
    }
}

// Everything from here on changes the machine and is journaled: a failure undoes it all.
bool TInstallation::changesAndTheRest() {
    host_.PhaseStarted("copy");
    if (state_.installedPackage != nullptr) clearTheWayForChangedShapes();
    if (!makeDestination()) return false;
    mainProgramPath_.clear();
    if (!placeFiles()) return false;

    host_.PhaseStarted("clean-up");
    host_.SetProgressLabel(kDeletingTemporaryFiles);
    host_.ProcessMessages();
    closeData();
    // Nothing went through the temporary folder, so there is nothing to delete; the bar still
    // takes its unit per item, as a run that kept the items there would move it.
    for (std::int32_t n = 1; n <= state_.itemCount; ++n) {
        host_.SetProgressPosition(host_.ProgressPosition() + 1);
        host_.ProcessMessages();
    }
    host_.FillAndResetProgress();

    host_.PhaseStarted("registry");
    host_.SetProgressLabel("Setup is updating registry information...");
    host_.ProcessMessages();
    if (!applyRegistry()) return false;
    if (transaction_.Failed()) return failedChange();

    host_.PhaseStarted("icons");
    host_.SetProgressPosition(0);
    host_.SetProgressLabel("Setup is creating icons...");
    host_.ProcessMessages();
    makeShortcuts();
    if (transaction_.Failed()) return failedChange();
    if (!registerUninstaller()) return false;
    recordAnswers();
    if (state_.installedPackage != nullptr) removeWhatIsNoLongerShipped();
    if (transaction_.Failed()) return failedChange();
    registry_.SetChangeObserver(nullptr);
    transaction_.Commit();
    report_.changes = transaction_.Changes();
    host_.PhaseStarted("finish");

    host_.SetProgressPosition(host_.ProgressMax());
    host_.ProcessMessages();
    host_.SetNavigationEnabled(true);
    host_.PerformNext();
    host_.ProcessMessages();
    return true;
}

// The journal is made before the first change; the registry object reports every change to it.
bool TInstallation::beginTransaction() {
    transaction_.SetRetryBudget(state_.transientRetryMs);
    transaction_.FailAt(state_.failAtChange);
    transaction_.KillAt(state_.killAtChange);
    if (!transaction_.Begin()) {
        const DWORD error = GetLastError();
        const std::string folder = state_.journalPath.substr(0, state_.journalPath.find_last_of('\\') + 1);
        failWrite(state_.journalPath, writeFailureReason(folder, 0, error));
        return false;
    }
    registry_.SetChangeObserver(&transaction_);
    return true;
}

// The destination first, whatever the folder records say: uninst.exe goes there in any case. One
// made here outside Program Files (C:\Apps\Product) would take the access list of its parent, which
// lets every user create and change files, so an unprivileged program could replace a program an
// administrator will run: it gets the access list Program Files has instead.
bool TInstallation::makeDestination() {
    const std::string& destination = state_.destinationFolder;
    if (folderExists(destination)) return true;
    if (!transaction_.CreateFolder(destination)) {
        failWithoutAccess(withSystemError("Folder not created: " + destination, GetLastError()), kCannotCreateFolder);
        return false;
    }
    std::string programFiles = state_.programFilesFolder;
    while (!programFiles.empty() && programFiles.back() == '\\') programFiles.pop_back();
    const bool underProgramFiles =
        !programFiles.empty() && destination.size() > programFiles.size() && destination[programFiles.size()] == '\\' &&
        CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, wide(destination.substr(0, programFiles.size())).c_str(), -1,
                       wide(programFiles).c_str(), -1) == CSTR_EQUAL;
    if (underProgramFiles) return true;
    std::string outermost = destination;
    for (std::size_t cut = outermost.find_last_of('\\');
         cut != std::string::npos && cut > 0 && transaction_.CreatedFolder(outermost.substr(0, cut));
         cut = outermost.find_last_of('\\'))
        outermost.resize(cut);
    if (protectLikeProgramFiles(outermost))
        host_.Log("Access list of Program Files given to " + outermost + ": " + accessListOf(outermost));
    else
        host_.Log(withSystemError("No access list for " + outermost, GetLastError()));
    return true;
}

// Puts everything back as it was before the run, and says so in the text it returns (to follow
// the failure's message); nothing when the run had changed nothing yet.
std::string TInstallation::undoChanges() {
    registry_.SetChangeObserver(nullptr);
    if (!transaction_.Active()) return {};
    report_.changes = transaction_.Changes();
    host_.SetProgressLabel("Setup is undoing its changes...");
    host_.ProcessMessages();
    report_.undone = true;
    report_.undoComplete = transaction_.RollBack();
    return report_.undoComplete ? kUndone : kNotAllUndone;
}

// The package's file and registry records, all read before anything changes: a package cut short
// or claiming more records than it holds is a damaged download, and placing the files its first
// records name would leave a product that is neither whole nor registered. Not reserved by the
// counts: a damaged package may claim any number of records.
bool TInstallation::readRecords() {
    const char* cut = nullptr;
    if (!readWhole(package_, state_.fileRecordCount, fileRecords_, [this] { return package_.ReadFileRecord(); }))
        cut = "its file records end early";
    else if (!readWhole(package_, state_.registryRecordCount, registryRecords_,
                        [this] { return package_.ReadRegistryRecord(); }))
        cut = "its registry records end early";
    if (!cut) return true;
    const std::string shipped = state_.setupFolder + "\\" + kPackageFileName;
    host_.Log("Damaged package file " + shipped + ": " + cut + " (" + std::to_string(fileRecords_.size()) + " of " +
              std::to_string(state_.fileRecordCount) + " file records, " + std::to_string(registryRecords_.size()) +
              " of " + std::to_string(state_.registryRecordCount) + " registry records read)");
    host_.ShowMessage("The setup's package file '" + shipped + "' is damaged (" + cut +
                      "). Please download the setup again. " + kNotCompleted);
    host_.Terminate();
    return false;
}

// The data file is read where it lies, deciphered block by block as the archive component asks for
// its bytes: no deciphered copy is written first. What can be told without decoding the items is
// checked here, before anything changes: the archive opens (a directory that is damaged or cut
// off is rebuilt from the items' own records) and holds every numbered item. Damage inside an
// item's bytes shows when its checksum fails as it is written; the run then undoes everything.
bool TInstallation::openData() {
    const std::string shipped = dataFile();
    if (!fileExists(shipped)) {
        host_.ShowMessage(texts::kDataBroken);
        host_.Terminate();
        return false;
    }
    std::unique_ptr<TZAFileStream> file;
    std::string openError;
    retryTransient(
        [&] {
            try {
                file = std::make_unique<TZAFileStream>(shipped, 0x20); // read, others may read too
                return true;
            } catch (const EFOpenError& e) {
                openError = e.what();
                return false;
            }
        },
        "opening " + shipped, [this](const std::string& line) { host_.Log(line); }, state_.transientRetryMs);
    if (!file) {
        failDamagedData(openError);
        return false;
    }
    data_ = std::make_unique<TDecipheringStream>(std::move(file), cipher_);
    host_.Log("Data file opened: " + shipped + " (" + std::to_string(data_->ContainerSize()) + " bytes, " +
              std::to_string(data_->GetSize()) + " deciphered)");

    // The window's archive settings come back when the data closes (closeData).
    savedOnExtractFile_ = std::move(archiver_.OnExtractFile);
    savedOnConfirmOverwrite_ = std::move(archiver_.OnConfirmOverwrite);
    savedOnProcessFileFailure_ = std::move(archiver_.OnProcessFileFailure);
    savedOverwriteMode_ = archiver_.Options.OverwriteMode;
    savedRecurse_ = archiver_.Options.Recurse;
    savedBaseDir_ = archiver_.BaseDir;
    // An item is the one at the top of the archive with its exact name: n.twi under some folder
    // is not item n.
    archiver_.Options.Recurse = false;

    std::string problem;
    archiver_.OnProcessFileFailure = [&problem](TObject*, const std::string& fileName, TZAProcessOperation, int, int,
                                                const std::string& message, TZAAction& action) {
        if (problem.empty()) problem = fileName + ": " + message;
        action = fxaAbort;
    };
    try {
        archiver_.OpenArchive(data_.get(), false);
    } catch (const Exception& e) {
        if (problem.empty()) problem = e.what();
    }
    if (problem.empty() && archiver_.GetActive()) problem = missingOrImpossibleItem();
    if (!problem.empty()) {
        failDamagedData(problem);
        return false;
    }

    // From here until the archive closes, each item is written straight to its place.
    TExtraction& x = extraction_;
    archiver_.OnExtractFile = [&x](TObject*, std::string& fileName, std::uint32_t&, const std::string&) {
        x.started = true;
        fileName = x.target;
    };
    // Room was made at the target before: a file there now is someone else's and stays.
    archiver_.Options.OverwriteMode = omPrompt;
    archiver_.OnConfirmOverwrite = [&x](TObject*, const std::string&, std::string&, bool& confirm) {
        x.nameTaken = true;
        confirm = false;
    };
    archiver_.OnProcessFileFailure = [&x](TObject*, const std::string& fileName, TZAProcessOperation, int nativeError,
                                          int, const std::string& message, TZAAction& action) {
        if (x.problem.empty()) x.problem = fileName + ": " + message;
        const auto error = static_cast<TZANativeError>(nativeError);
        if (error == TZANativeError::CannotCreateFile || error == TZANativeError::CannotCreateFolder)
            x.writeFailed = true;
        action = fxaAbort;
    };
    archiver_.BaseDir = state_.setupFolder;
    std::vector<std::string> names;
    for (const std::size_t i : placementOrder())
        if (fileRecords_[i].type == frFile && fileRecords_[i].itemNumber != kUntrackedItem)
            names.push_back(itemName(fileRecords_[i].itemNumber));
    // Told the order, the archive decodes each item on the second core while the one before it
    // is written.
    archiver_.PlanExtractions(names);
    return true;
}

// The first numbered item the archive does not hold, or whose recorded sizes no item of its
// method could have, as the problem to report; empty when all are there. Stored bytes are never
// fewer than the item; deflate makes at most 258 bytes of two bits, so an item declared more than
// 1032 times its compressed size is damage (or a trap that would fill the disk), told before
// anything changes rather than after the disk has filled.
std::string TInstallation::missingOrImpossibleItem() {
    const TZADirArray& items = archiver_.DirManager()->CentralDir;
    for (std::int32_t n = 1; n <= state_.itemCount; ++n) {
        int index = -1;
        if (!items.FileExists(itemName(n), index) || items.GetItemPtr(index)->IsFolder())
            return itemName(n) + ": not in the data archive";
        const TDirItem& item = *items.GetItemPtr(index);
        const std::int64_t packed = item.GetCompressedSize();
        const std::int64_t size = item.GetUncompressedSize();
        const bool impossible =
            (item.CompressionMethod == 0 && (item.GeneralPurposeBitFlag & 1) == 0 && size > packed) ||
            (item.CompressionMethod == 8 && size / 1032 > packed + 1);
        if (impossible) return itemName(n) + ": " + EZAException(TZANativeError::ItemDataInvalid, &archiver_).what();
    }
    return {};
}

// Closes the archive (its file with it) and gives the window's archive component its handlers back.
void TInstallation::closeData() {
    if (archiver_.GetActive()) archiver_.CloseArchive();
    if (data_) {
        host_.Log("Data file closed: " + std::to_string(data_->BytesDeciphered()) + " bytes deciphered");
        archiver_.OnExtractFile = std::move(savedOnExtractFile_);
        archiver_.OnConfirmOverwrite = std::move(savedOnConfirmOverwrite_);
        archiver_.OnProcessFileFailure = std::move(savedOnProcessFileFailure_);
        archiver_.Options.OverwriteMode = savedOverwriteMode_;
        archiver_.Options.Recurse = savedRecurse_;
        archiver_.BaseDir = savedBaseDir_;
        data_.reset();
    }
}

// The one ending of a failed run; the working folder goes back to the setup folder first, so that
// nothing of the run's own holds a folder the undo removes.
void TInstallation::endInFailure(const TRunFailure& failure) {
    if (!failure.logLine.empty()) host_.Log(failure.logLine);
    SetCurrentDirectoryW(wide(state_.setupFolder).c_str());
    closeData();
    const std::string undone = undoChanges();
    if (!failure.firstMessage.empty()) host_.ShowMessage(failure.firstMessage);
    if (failure.showsDeletingLabel) {
        host_.SetProgressLabel(kDeletingTemporaryFiles);
        host_.ProcessMessages();
    }
    host_.ShowMessage(failure.lastMessage + undone);
    host_.Terminate();
}

// A damaged download: said once, naming the data file; anything the run had changed is undone.
void TInstallation::failDamagedData(const std::string& problem) {
    endInFailure({.logLine = "Damaged data file " + dataFile() + ": " + problem,
                  .lastMessage = "The setup's data file '" + dataFile() + "' is damaged (" + problem +
                                 "). Please download the setup again. " + kNotCompleted});
}

// A file record's item is in its place: logged, the main program noted, the bar stepped.
void TInstallation::placedAt(const TFileRecord& record, const std::string& path) {
    host_.Log("File: " + path);
    if (record.itemNumber == state_.mainItemNumber) mainProgramPath_ = path;
    host_.StepProgress();
}

// The file records in the order they are worked through: as the package lists them, except that
// the main program's records come last, so that everything it may need is in place before it is.
// A main program record that a later record writes over keeps its place, so the later one still
// wins.
std::vector<std::size_t> TInstallation::placementOrder() const {
    const std::vector<TFileRecord>& records = fileRecords_;
    const std::int32_t main = state_.mainItemNumber;
    std::vector<std::size_t> order, last;
    std::unordered_set<std::wstring> laterPaths;
    std::vector<bool> deferred(records.size(), false);
    for (std::size_t i = records.size(); i-- > 0;) {
        if (records[i].type != frFile) continue;
        const std::wstring path = pathKey(ExpandPlaceholders(records[i].path, folders_));
        deferred[i] = main >= 1 && records[i].itemNumber == main && laterPaths.count(path) == 0;
        laterPaths.insert(path);
    }
    for (std::size_t i = 0; i < records.size(); ++i) (deferred[i] ? last : order).push_back(i);
    order.insert(order.end(), last.begin(), last.end());
    return order;
}

bool TInstallation::placeFiles() {
    for (const std::size_t i : placementOrder()) {
        const TFileRecord& record = fileRecords_[i];
        const std::string path = ExpandPlaceholders(record.path, folders_);
        if (record.type == frFolder) {
            if (!path.empty()) host_.Log("Folder: " + path);
            if (!path.empty() && !transaction_.CreateFolder(path)) {
                failWithoutAccess(withSystemError("Folder not created: " + path, GetLastError()), kCannotCreateFolder);
                return false;
            }
        } else if (record.type == frFile) {
            if (record.itemNumber == kUntrackedItem) {
                host_.StepProgress();
                continue;
            }
            // In a folder this run made, nothing is there but what it placed: no look-up. Under
            // Wine every look-up of a missing name reads the whole folder, and a product's folder
            // may hold thousands of files.
            const bool knownFree = transaction_.CreatedFolder(path.substr(0, path.find_last_of('\\'))) &&
                                   placedPaths_.count(pathKey(path)) == 0;
            if (!knownFree && !transaction_.MakeRoom(path)) {
                const DWORD error = GetLastError();
                endInFailure({.logLine = withSystemError("Cannot replace " + path, error),
                              .lastMessage = "The file '" + path + texts::kCannotBeRemoved + kNotCompleted});
                return false;
            }
            if (!placeItem(record, path)) return false;
            placedPaths_.insert(pathKey(path));
            placedAt(record, path);
        }
    }
    return true;
}

// Writes the record's item at path: decoded from the archive the first time, copied from where it
// was placed before after that, so that each place is written once and nothing goes through the
// temporary folder. False after the failure has been shown and everything undone.
bool TInstallation::placeItem(const TFileRecord& record, const std::string& path) {
    const std::int32_t n = record.itemNumber;
    const std::wstring key = pathKey(path);
    // A place written over by another item no longer holds the bytes of the one placed there.
    const auto holder = copyHolder_.find(key);
    if (holder != copyHolder_.end() && holder->second != n) {
        placedCopy_.erase(holder->second);
        copyHolder_.erase(holder);
    }
    const auto copy = placedCopy_.find(n);
    const std::string from = copy == placedCopy_.end() ? std::string() : copy->second;
    const bool placed = transaction_.PlaceFile(path, [&] {
        if (!from.empty() && !asciiEqualIgnoringCase(from, path))
            return CopyFileW(wide(from).c_str(), wide(path).c_str(), FALSE) != 0;
        return extractItemTo(n, path);
    });
    if (!placed) {
        failPlacement(record, path, GetLastError());
        return false;
    }
    if (from.empty()) {
        placedCopy_.emplace(n, path);
        copyHolder_.emplace(key, n);
    }
    return true;
}

// One item decoded straight into path, where nothing is. False with GetLastError set: a damaged
// item is ERROR_INVALID_DATA (not worth another try), a file that could not be made or written
// keeps the system's code.
bool TInstallation::extractItemTo(std::int32_t number, const std::string& path) {
    TExtraction& x = extraction_;
    x = TExtraction{};
    x.target = path;
    DWORD error = ERROR_SUCCESS;
    try {
        archiver_.ExtractFiles(itemName(number), 63, "");
    } catch (const EWriteError& e) {
        error = GetLastError();
        x.writeFailed = true;
        if (x.problem.empty()) x.problem = e.what();
    } catch (const Exception& e) { // the component's own errors, and its streams' read errors
        if (x.problem.empty()) x.problem = e.what();
    }
    if (x.problem.empty() && !x.started) x.problem = itemName(number) + ": not in the data archive";
    if (x.problem.empty() && x.nameTaken) {
        x.problem = path + ": another program made a file of that name meanwhile";
        x.writeFailed = true;
        error = ERROR_FILE_EXISTS;
    }
    if (x.problem.empty()) return true;
    if (error == ERROR_SUCCESS) error = GetLastError();
    if (!x.writeFailed)
        error = ERROR_INVALID_DATA;
    else if (error == ERROR_SUCCESS)
        error = ERROR_WRITE_FAULT;
    SetLastError(error);
    return false;
}

// An item that could not be placed: a product with a file missing must not be registered as
// installed. A full disk or a file that cannot be made stops the run naming the file; a damaged
// item stops it as a damaged download. Either way everything is undone.
void TInstallation::failPlacement(const TFileRecord& record, const std::string& path, DWORD error) {
    host_.Log(withSystemError("Failed to place item " + std::to_string(record.itemNumber) + " at " + path, error));
    const std::string folder = path.substr(0, path.find_last_of('\\') + 1);
    std::uint64_t size = 0;
    TZAArchiveItem item;
    if (archiver_.GetActive() && archiver_.FindFirst(itemName(record.itemNumber), item, "", 63))
        size = static_cast<std::uint64_t>(item.UncompressedSize);
    const bool damaged = error == ERROR_INVALID_DATA && !extraction_.problem.empty();
    if (damaged && !lacksSpace(folder, size)) {
        failDamagedData(extraction_.problem);
        return;
    }
    if (!extraction_.problem.empty()) host_.Log("Extraction stopped: " + extraction_.problem);
    failWrite(path, writeFailureReason(folder, size, damaged ? 0 : error));
}

// A folder or registry key the user may not make: the reason on its own, then the clean-up label
// and "not completed" with what the undo did.
void TInstallation::failWithoutAccess(const std::string& logLine, const std::string& first) {
    endInFailure({.logLine = logLine, .firstMessage = first, .showsDeletingLabel = true, .lastMessage = kNotCompleted});
}

// A file setup had to write and could not: one message naming it and why, the changes undone,
// the program ended.
void TInstallation::failWrite(const std::string& path, const std::string& reason) {
    endInFailure({.logLine = "Cannot write " + path + ": " + reason,
                  .showsDeletingLabel = true,
                  .lastMessage = "Setup could not write the file '" + path + "': " + reason + ". " + kNotCompleted});
}

// A change the run could not journal: nothing may stay of it, even where the change itself would
// be allowed to fail quietly.
bool TInstallation::failedChange() {
    failWrite(transaction_.FailedChange(), "setup could not record the change in its journal");
    return false;
}

bool TInstallation::applyRegistry() {
    for (const TRegistryRecord& record : registryRecords_) {
        const TRegistryApplyResult applied = applyRegistryRecord(registry_, record, folders_);
        if (record.type == rrKey) {
            if (applied == TRegistryApplyResult::KeyNotCreated)
                host_.Log(withSystemError("Registry key not created: " + record.keyPath,
                                          static_cast<DWORD>(registry_.LastError)));
            else
                host_.Log("Registry key: " + record.keyPath);
        } else if (record.type == rrValue && record.valueKind != rvNone) {
            // The record's own write is the registry object's last call.
            if (registry_.LastError == ERROR_SUCCESS)
                host_.Log("Registry value: " + record.keyPath + " = " + ExpandPlaceholders(record.data, folders_));
            else
                host_.Log(withSystemError("Registry value not written: " + record.keyPath,
                                          static_cast<DWORD>(registry_.LastError)));
        }
        if (applied == TRegistryApplyResult::KeyNotCreated) {
            failWithoutAccess({}, kCannotAccessRegistry); // logged above with the system's reason
            return false;
        }
        if (isProgressRecord(record)) host_.StepProgress();
    }
    return true;
}

void TInstallation::makeShortcuts() {
    const std::string programFolder = state_.programsMenuFolder + "\\" + state_.programFolderName;
    // Only a folder made here for this product may later be emptied by the uninstaller.
    const bool ours = !state_.programsMenuFolder.empty() &&
                      classifyProgramFolder(state_.programFolderName) == TProgramFolderPlacement::Inside;
    const bool existed = folderExists(programFolder);
    if (!transaction_.CreateFolder(programFolder)) {
        host_.Log(withSystemError("Program folder not created: " + programFolder, GetLastError()));
    }
    programFolderCreated_ = ours && !existed && folderExists(programFolder);

    createLoggedShortcut(mainProgramPath_, programFolder + "\\" + state_.productName + ".lnk", state_.productName);
    host_.SetProgressPosition(host_.ProgressMax());
    host_.ProcessMessages();

    const std::int32_t count = package_.IsShort() ? 0 : package_.ReadShortcutCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const TShortcutRecord shortcut = package_.ReadShortcutRecord();
        if (package_.IsShort()) break;
        shortcuts_.push_back(shortcut);
        const std::string target = ExpandPlaceholders(shortcut.targetPath, folders_);
        if (fileExists(target))
            createLoggedShortcut(target, programFolder + "\\" + shortcut.shortcutName + ".lnk", shortcut.shortcutName);
        else
            host_.Log("Shortcut skipped, no target: " + target);
    }
}

bool TInstallation::registerUninstaller() {
    registry_.SetRoot(productRoot(state_));
    const std::string entry = std::string(kUninstallKey) + "\\" + state_.productName;
    // A user's own root may not hold the Uninstall key yet: it is created (and journaled) then.
    const bool hasUninstallKey =
        state_.scope == TProductScope::user ? registry_.CreateKey(kUninstallKey) : registry_.OpenKey(kUninstallKey);
    if (!hasUninstallKey || !registry_.CreateKey(entry) || !registry_.OpenKey(entry)) {
        host_.Log(withSystemError("Uninstall entry not written: " + productRootName(state_) + "\\" + entry,
                                  static_cast<DWORD>(registry_.LastError)));
        return true;
    }
    writeLoggedString(entry, uninstall_value::kDisplayName, state_.productName);
    // Quoted: unquoted, a path with blanks lets Windows try a program at a shorter prefix of it.
    writeLoggedString(entry, uninstall_value::kUninstallString,
                      "\"" + state_.destinationFolder + "\\" + kUninstallerName + "\" -uninstall");
    // What deployment tools and the list of installed programs run to remove it without a window.
    writeLoggedString(entry, uninstall_value::kQuietUninstallString,
                      "\"" + state_.destinationFolder + "\\" + kUninstallerName + "\" /S");
    // An entry whose uninstaller is missing could never be removed: the destination folder is made
    // for it when no folder record did, and when uninst.exe or its package copy cannot be placed
    // the run stops, naming the file, and everything goes again with the entry.
    if (!transaction_.CreateFolder(state_.destinationFolder)) {
        failWrite(state_.destinationFolder + "\\" + kUninstallerName,
                  writeFailureReason(state_.destinationFolder, 0, GetLastError()));
        return false;
    }
    // The uninstaller is setup.exe under another name; the package goes beside it as it is.
    const std::pair<const char*, const char*> copies[] = {{kSetupProgramName, kUninstallerName},
                                                          {kPackageFileName, kPackageFileName}};
    for (const auto& [name, installedName] : copies) {
        const std::string from = state_.setupFolder + "\\" + name;
        const std::string to = state_.destinationFolder + "\\" + installedName;
        if (copyLogged(from, to)) continue;
        failWrite(to, writeFailureReason(state_.destinationFolder, fileSize(from), GetLastError()));
        return false;
    }
    return !transaction_.Failed() || failedChange();
}

void TInstallation::writeLoggedString(const std::string& key, const std::string& name, const std::string& value) {
    const std::string where = productRootName(state_) + "\\" + key + "\\" + name;
    if (registry_.WriteString(name, value))
        host_.Log("Registry value: " + where + " = " + value);
    else
        host_.Log(withSystemError("Registry value not written: " + where, static_cast<DWORD>(registry_.LastError)));
}

void TInstallation::createLoggedShortcut(const std::string& target, const std::string& link,
                                         const std::string& description) {
    HRESULT result = S_OK;
    const bool made = transaction_.MakeRoom(link) && transaction_.PlaceFile(link, [&] {
        result = CreateShortcut(target, link, description);
        // The shell's link object reports its own codes: a file that cannot be written is a
        // Win32 error inside one, which the retry needs to see.
        if (FAILED(result))
            SetLastError(HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : ERROR_WRITE_FAULT);
        return SUCCEEDED(result);
    });
    if (made)
        host_.Log("Shortcut: " + link + " -> " + target);
    else
        host_.Log(withSystemError("Shortcut not created: " + link,
                                  FAILED(result) ? static_cast<DWORD>(result) : GetLastError()));
}

bool TInstallation::copyLogged(const std::string& from, const std::string& to) {
    if (transaction_.MakeRoom(to) &&
        transaction_.PlaceFile(to, [&] { return CopyFileW(wide(from).c_str(), wide(to).c_str(), FALSE) != 0; })) {
        host_.Log("File: " + to);
        return true;
    }
    const DWORD error = GetLastError();
    host_.Log(withSystemError("Failed to copy " + from + " to " + to, error));
    SetLastError(error);
    return false;
}

void TInstallation::recordAnswers() {
    const std::string publisherKey = "SOFTWARE\\" + state_.publisherName;
    const std::string productKey = productKeyPath(state_);
    if (!registry_.OpenKey("SOFTWARE") || !registry_.CreateKey(publisherKey) || !registry_.OpenKey(publisherKey) ||
        !registry_.CreateKey(productKey) || !registry_.OpenKey(productKey)) {
        host_.Log(withSystemError("Product key not written: " + productRootName(state_) + "\\" + productKey,
                                  static_cast<DWORD>(registry_.LastError)));
        return;
    }
    writeLoggedString(productKey, answer_value::kCompany, state_.companyName);
    writeLoggedString(productKey, answer_value::kName, state_.userName);
    writeLoggedString(productKey, answer_value::kProgramFolder, state_.programFolderName);
    if (programFolderCreated_) writeLoggedString(productKey, kProgramFolderCreatedValue, "1");
}

TUpgradeRemovals TInstallation::upgradePlan() const {
    TPackage offered;
    offered.header.productName = state_.productName;
    offered.files = fileRecords_;
    offered.registry = registryRecords_;
    offered.shortcuts = shortcuts_;
    TPlaceholderFolders installedFolders = folders_;
    installedFolders.installDir = state_.installedFolder;
    return planUpgradeRemovals(*state_.installedPackage, installedFolders, offered, folders_);
}

// Where the earlier version had a file and this one has a folder of that name, the file must go
// before this version's folders can be made: it is moved aside first, within the transaction. The
// rest of what is no longer shipped goes at the end, as always. (A folder that becomes a file
// still fails the run, which is then undone: its moved-aside contents keep it until the end.)
void TInstallation::clearTheWayForChangedShapes() {
    const TUpgradeRemovals plan = upgradePlan();
    std::vector<std::string> newFolders, newFiles;
    for (const TFileRecord& record : fileRecords_)
        if (record.type == frFolder)
            newFolders.push_back(ExpandPlaceholders(record.path, folders_));
        else if (record.type == frFile)
            newFiles.push_back(ExpandPlaceholders(record.path, folders_));
    const auto holds = [](const std::string& folder, const std::string& path) {
        return path.size() > folder.size() && path[folder.size()] == '\\' && asciiStartsWithIgnoringCase(path, folder);
    };
    const auto isFolderOfThisVersion = [&](const std::string& path) {
        for (const std::string& folder : newFolders)
            if (asciiEqualIgnoringCase(folder, path)) return true;
        for (const std::string& other : newFiles)
            if (holds(path, other)) return true;
        for (const std::string& folder : newFolders)
            if (holds(path, folder)) return true;
        return false;
    };
    for (const std::string& file : plan.files)
        if (isFolderOfThisVersion(file) && GetFileAttributesW(wide(file).c_str()) != INVALID_FILE_ATTRIBUTES &&
            !folderExists(file) && transaction_.RemoveFile(file))
            host_.Log("Removed with the earlier version (a folder takes its place): " + file);
}

// The earlier version's files, folders, registry values and keys and shortcuts that this version
// does not make again, removed now that this version is in place (within the transaction: a later
// failure brings them back). The user's own files are not the package's and stay, with their
// folders. When this version went to another folder, the earlier one's uninstaller goes too.
void TInstallation::removeWhatIsNoLongerShipped() {
    TUpgradeRemovals plan = upgradePlan();
    const bool moved = !asciiEqualIgnoringCase(state_.installedFolder, state_.destinationFolder);
    if (moved)
        for (const char* own : {kUninstallerName, kPackageFileName})
            plan.files.push_back(state_.installedFolder + "\\" + own);
    if (moved) plan.folders.push_back(state_.installedFolder);

    host_.PhaseStarted("upgrade");
    for (const std::string& file : plan.files) {
        // Only a file: where this version made a folder of that name, the folder is its own.
        const bool there = fileExists(file);
        if (there && transaction_.RemoveFile(file))
            host_.Log("Removed with the earlier version: " + file);
        else if (there)
            host_.Log(withSystemError("Not removed with the earlier version: " + file, GetLastError()));
    }
    for (const std::string& folder : plan.folders)
        if (folderExists(folder) && transaction_.RemoveFolder(folder) && !folderExists(folder))
            host_.Log("Folder removed with the earlier version: " + folder);
    for (const TRegistryRecord& value : plan.values)
        if (undoRegistryRecord(registry_, value))
            host_.Log("Registry value removed with the earlier version: " + value.keyPath);
    for (const TRegistryRecord& key : plan.keys) {
        const auto path = parseRegistryKeyPath(key.keyPath);
        if (!path || path->subKeyPath.empty()) continue;
        registry_.SetRoot(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(path->rootHandle))));
        const TRegistryValuePath parent = splitValuePath(path->subKeyPath);
        if (registry_.OpenKey(path->subKeyPath) && registry_.SubKeyCount() == 0 && registry_.ValueCount() == 0 &&
            registry_.OpenKey(parent.keyPath) && registry_.DeleteKey(parent.valueName))
            host_.Log("Registry key removed with the earlier version: " + key.keyPath);
    }
    const std::string programFolder = state_.programsMenuFolder + "\\" + state_.programFolderName;
    for (const std::string& name : plan.shortcutNames) {
        const std::string link = programFolder + "\\" + name + ".lnk";
        if (GetFileAttributesW(wide(link).c_str()) != INVALID_FILE_ATTRIBUTES && transaction_.RemoveFile(link))
            host_.Log("Shortcut removed with the earlier version: " + link);
    }
}

} // namespace


void advanceExtractionProgress(TRunHost& host, double& lastProgress, double progress) {
    if (lastProgress > progress) lastProgress = 0;
    host.SetProgressPosition(static_cast<int>(std::trunc(host.ProgressPosition() + (progress - lastProgress))));
    lastProgress = progress;
    host.ProcessMessages();
}

bool runInstallation(TRunHost& host, const TRunState& state, TPackageReader& package, TRegistryAccess& registry,
                     TMyBlowfish& cipher, TZipArchiver& archiver, std::string& mainProgramPath, TRunReport* report) {
    TRunReport ignored;
    return TInstallation(host, state, package, registry, cipher, archiver, mainProgramPath, report ? *report : ignored)
        .run();
}

} // namespace tarnwick
