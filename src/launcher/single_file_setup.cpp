#include "launcher/single_file_setup.h"

#include "core/ascii_text.h"
#include "zip/ziparchiver.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 here, as the archive component takes them; std::filesystem would read a narrow
// string in the ANSI code page on Windows.
fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string textOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Removes a file when the scope ends, unless kept.
class TScratchFile {
public:
    explicit TScratchFile(fs::path path) : path_(std::move(path)) {}
    ~TScratchFile() {
        std::error_code ignored;
        if (!kept_) fs::remove(path_, ignored);
    }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;
    void Keep() { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

std::vector<std::string> setupFolderFiles(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw std::runtime_error("not a setup folder: " + textOf(folder));
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) names.push_back(textOf(entry.path().filename()));
    if (ec) throw std::runtime_error("cannot list " + textOf(folder) + ": " + ec.message());
    std::sort(names.begin(), names.end());
    for (const std::string& required : kSingleFileRequired) {
        // Windows matches names ignoring case; so does this check.
        const auto same = [&](const std::string& name) { return asciiEqualIgnoringCase(name, required); };
        if (std::none_of(names.begin(), names.end(), same))
            throw std::runtime_error("the setup folder has no " + required + ": " + textOf(folder / required));
    }
    return names;
}

} // namespace

void writeSingleFileSetup(const std::string& setupFolder, const std::string& launcher, const std::string& target) {
    std::error_code ec;
    if (!fs::is_regular_file(pathOf(launcher), ec)) throw std::runtime_error("no launcher program: " + launcher);
    const std::vector<std::string> names = setupFolderFiles(pathOf(setupFolder));

    // The archive is written beside the target first: MakeSFX joins a finished archive.
    const fs::path archivePath = pathOf(target).concat(".zip.part");
    fs::remove(archivePath, ec);
    fs::remove(pathOf(target), ec);
    TScratchFile archiveFile(archivePath);
    TScratchFile targetFile(pathOf(target));

    TZipArchiver archiver(nullptr);
    archiver.FileName = textOf(archivePath);
    archiver.BaseDir = setupFolder;
    archiver.Options.StorePath = spNoPath;
    // Deflated at the highest level: _setup.pkg is mostly zero-filled fixed-size text fields,
    // whose enciphered blocks repeat, and setup.exe shrinks by half. _setup.dat is stored: it is
    // deflated already and enciphered, so deflating it again would only cost time on both sides.
    archiver.SetCompressionLevel(clMax);
    archiver.SetNoCompressionMasks({kDataFileName});
    archiver.SetFileMasks(names);
    archiver.OpenArchive();
    archiver.AddFiles();
    const int count = archiver.GetFileCount();
    archiver.CloseArchive();
    if (count != static_cast<int>(names.size()))
        throw std::runtime_error("only " + std::to_string(count) + " of the " + std::to_string(names.size()) +
                                 " files of " + setupFolder + " went into the archive");
    archiver.SFXStub = launcher;
    archiver.MakeSFX(target);
    targetFile.Keep();
}

} // namespace tarnwick
