#include "output_folder.h"

#include "package/setup_folder_names.h"
#include "setup_folder_reader.h"
#include "single_file_name.h"
#include "zip/zadirmanager.h"
#include "zip/zastream.h"
#include "zip/ziparchiver.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace tarnwick::pack {

namespace fs = std::filesystem;

namespace {

// The folder's entries by name, so that "first" means the same on every file system.
std::vector<fs::directory_entry> sortedEntries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) entries.push_back(entry);
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename() < b.path().filename();
    });
    return entries;
}

bool isInside(const fs::path& inner, const fs::path& outer) {
    const auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

// The entry of folder that leads to path (path lies inside folder).
fs::path topEntryToward(const fs::path& path, const fs::path& folder) {
    auto inner = path.begin();
    for (auto outer = folder.begin(); outer != folder.end() && !outer->empty(); ++outer) ++inner;
    return inner == path.end() ? fs::path() : *inner;
}

// A one-file setup may have any program name (--output-name, or one made from a version that has
// changed since): what the file holds decides, the name only spares reading every other file.
bool isEarlierSingleFile(const fs::directory_entry& entry) {
    return hasProgramExtension(entry.path().filename().string()) && isSingleFileSetup(entry.path());
}

} // namespace

bool isEarlierSetupFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_regular_file(folder / kPackageFileName, ec) || !fs::is_regular_file(folder / kSetupProgramName, ec))
        return false;
    std::set<std::string> written = {kSetupProgramName, kPackageFileName, kDataFileName, kReadmeFileName};
    const TLoadedPackage loaded = loadPackageFile(folder / kPackageFileName);
    if (!loaded.problem.empty() || !loaded.signatureOk) return false;
    if (!loaded.package.header.pictureName.empty()) written.insert(loaded.package.header.pictureName);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec) || !written.contains(entry.path().filename().string()))
            return false;
    return !ec;
}

namespace {

// A file read through the archive component by its path: the component's own file names are in
// the ANSI code page, and a one-file setup's name may hold any character.
class TPathReadStream final : public TStream {
public:
    explicit TPathReadStream(const fs::path& path) : in_(path, std::ios::binary) {
        in_.seekg(0, std::ios::end);
        size_ = in_ ? static_cast<std::int64_t>(in_.tellg()) : 0;
    }
    bool good() const { return static_cast<bool>(in_); }
    std::size_t Read(void* buffer, std::size_t count) override {
        in_.clear();
        in_.seekg(position_);
        in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
        const std::int64_t got = in_.gcount();
        position_ += got;
        return static_cast<std::size_t>(got);
    }
    std::size_t Write(const void*, std::size_t) override { return 0; }
    std::int64_t GetPosition() const override { return position_; }
    void SetPosition(std::int64_t position) override { position_ = position < 0 ? 0 : position; }
    std::int64_t GetSize() override { return size_; }
    void SetSize(std::int64_t) override {}

private:
    std::ifstream in_;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
};

} // namespace

bool isSingleFileSetup(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || fs::is_symlink(file, ec)) return false;
    TPathReadStream stream(file);
    if (!stream.good()) return false;
    TZipArchiver archiver(nullptr);
    try {
        archiver.OpenArchive(&stream, false);
        const TZADirArray& entries = archiver.DirManager()->CentralDir;
        bool hasPackage = false;
        for (int i = 0; i < entries.GetCount(); ++i)
            hasPackage = hasPackage || entries.GetItemPtr(i)->FileName == kPackageFileName;
        archiver.CloseArchive();
        return hasPackage;
    } catch (const std::exception&) {
        return false;
    }
}

std::string outputFolderProblem(const fs::path& output, const std::vector<fs::path>& inputs) {
    const std::string folder = "the output folder " + output.string();
    const char* const consequence = "; a build replaces the whole folder, so give a new or empty folder of its own";
    for (const fs::path& input : inputs) {
        std::error_code ec;
        const fs::path canonical = fs::weakly_canonical(input, ec);
        if (!ec && isInside(canonical, output) && canonical != output)
            return folder + " holds " + topEntryToward(canonical, output).string() + " (with the build's input " +
                   canonical.string() + ")" + consequence;
    }
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(output, ec);
    if (!fs::exists(status)) return {};
    if (!fs::is_directory(status)) return output.string() + " exists and is not a folder" + consequence;
    try {
        const std::vector<fs::directory_entry> entries = sortedEntries(output);
        if (entries.empty()) return {};
        if (entries.size() == 1 && isEarlierSingleFile(entries[0])) return {};
        if (isEarlierSetupFolder(output)) return {};
        // The first entry that no build wrote; a setup folder's own names count as written only
        // beside its package (a picture or read-me left alone is foreign once the package is gone).
        static const std::set<std::string> setupNames = {kSetupProgramName, kPackageFileName, kDataFileName,
                                                         kReadmeFileName};
        const bool setupShaped = std::any_of(entries.begin(), entries.end(), [](const fs::directory_entry& e) {
            return e.path().filename() == kPackageFileName;
        });
        for (const fs::directory_entry& entry : entries) {
            const std::string name = entry.path().filename().string();
            const bool written =
                entry.is_regular_file() && ((setupShaped && setupNames.contains(name)) || isEarlierSingleFile(entry));
            if (!written) return folder + " holds " + name + ", which no build of this packager wrote" + consequence;
        }
        return folder + " holds an earlier build that cannot be read back (its " + kPackageFileName + " is damaged)" +
               consequence;
    } catch (const fs::filesystem_error& e) {
        return "cannot read " + folder + ": " + e.code().message();
    }
}

} // namespace tarnwick::pack
