/*
 * Turns a manifest into a finished setup folder: loadPlan reads and checks it, and
 * buildSetupFolder checks that the output folder is acceptable. It then writes the enciphered
 * package, the enciphered data archive, the stamped stub and the optional picture and read-me into
 * a hidden staging folder beside the output. Finishing steps and the optional one-file conversion
 * act on that staging folder before publish swaps it into the output's place. Each failure inside
 * the build is an exception. It is caught once, the staging folder is removed and the user is told
 * nothing was written.
 */
#include "build_command.h"

#include "cipher_sink.h"
#include "console_progress_bar.h"
#include "core/file_io.h"
#include "counted.h"
#include "cp1252.h"
#include "data_archive.h"
#include "manifest.h"
#include "output_folder.h"
#include "launcher/single_file_setup.h"
#include "package/package_writer.h"
#include "package/setup_folder_names.h"
#include "single_file_name.h"
#include "zip/os/os.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string_view>


namespace tarnwick::pack {

namespace fs = std::filesystem;

namespace {

// The error the build steps throw. buildSetupFolder catches it as a std::exception and prints its
// message.
class EBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Binary mode keeps the bytes as they are, line endings included. It fails only when the file
// cannot be opened or reading breaks.
bool readText(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The state is checked after close, so a failure to flush the last bytes is reported too.
    if (!out) throw EBuildError("cannot write " + path.string());
}

// Overwrites an existing destination; an error_code is turned into an EBuildError carrying the
// system's message.
void copyInto(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
    if (ec) throw EBuildError("cannot copy " + source.string() + " to " + destination.string() + ": " + ec.message());
}

// ".<name><tag>" beside path. Built by appending: GCC 12 at -O3 warns (wrongly, -Wrestrict) about
// "." + std::string.
fs::path hiddenSibling(const fs::path& path, const std::string& tag) {
    // For the output /out/setup and the tag .partial-42, this gives /out/.setup.partial-42.
    std::string name = ".";
    name += path.filename().string();
    name += tag;
    return path.parent_path() / name;
}

bool isInside(const fs::path& inner, const fs::path& outer) {
    // Compares path elements, not characters, and lexically: /a/b/c is inside /a/b, /a/bc is not,
    // and a path counts as inside itself.
    const auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

// A program of ours for options.arch: the one given, or the first of the candidates that exists.
fs::path findShippedProgram(const fs::path& given, const std::vector<fs::path>& candidates, TArch arch,
                            const std::string& what, const std::string& option) {
    fs::path found = given;
    if (!given.empty()) {
        if (!fs::is_regular_file(given)) throw EBuildError(what + " " + given.string() + " does not exist");
    } else {
        std::string tried;
        // Candidates are tried in order and the first regular file wins. Only the misses are
        // collected, for the message when none is found.
        for (const fs::path& candidate : candidates) {
            if (fs::is_regular_file(candidate)) {
                found = candidate;
                break;
            }
            tried += "\n  " + candidate.string();
        }
        if (found.empty())
            throw EBuildError("no " + what + " for " + archName(arch) + " found; looked for:" + tried +
                              "\n  (give one with " + option + ", or set TARNWICK_STUB_DIR)");
    }
    // Both a given program and a found one must match the architecture being built.
    if (peArchitecture(found) != arch)
        throw EBuildError(what + " " + found.string() + " is not a " + archName(arch) + " Windows program");
    return found;
}

// The one-file setup's name: the one chosen, or one made from the product's name and version.
std::string singleFileName(const TBuildOptions& options, const TProductIdentity& identity) {
    return options.outputName.empty() ? defaultSingleFileName(identity.name, identity.version) : options.outputName;
}

// The newest time among the product's items (already clamped to SOURCE_DATE_EPOCH); 0 for none.
std::int64_t newestItemTime(const TBuildPlan& plan) {
    // An empty plan gives 0, which makeSingleFile takes as no time to set.
    std::int64_t newest = 0;
    for (const TPlannedItem& item : plan.items) newest = std::max(newest, item.modifiedUnix);
    return newest;
}

// Replaces the staging folder's contents by one file: the launcher, carrying the product's name
// and icon like setup.exe, with the folder appended. The folder's files were made just now; the
// archive records each file's time, so they are given the product's newest time first, and the
// same product gives the same one-file setup whenever it is built.
void makeSingleFile(const fs::path& staging, const fs::path& launcher, const TProductIdentity& identity,
                    const std::string& fileName, const std::string& suffix, std::int64_t filesTime) {
    // Both temporaries lie beside the staging folder, not in it, so the folder being joined does
    // not contain them.
    const fs::path joined = hiddenSibling(staging, ".single" + suffix);
    const fs::path stampedLauncher = hiddenSibling(staging, ".launcher" + suffix);
    std::error_code ec;
    try {
        // Only the top-level entries get the time, since directory_iterator does not descend into
        // subfolders.
        if (filesTime > 0) {
            const auto time =
                fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(filesTime)));
            for (const fs::directory_entry& entry : fs::directory_iterator(staging))
                fs::last_write_time(entry.path(), time);
        }
        copyInto(launcher, stampedLauncher);
        stampProgram(stampedLauncher, identity, launcher);
        writeSingleFileSetup(utf8PathOf(staging), utf8PathOf(stampedLauncher), utf8PathOf(joined));
        fs::remove(stampedLauncher, ec);
        // Once the folder is joined it is emptied, and the joined file is renamed into it under
        // the chosen name, so the published folder holds that one file.
        for (const fs::directory_entry& entry : fs::directory_iterator(staging)) fs::remove_all(entry.path());
        fs::rename(joined, pathOfUtf8Name(staging, fileName));
    } catch (...) {
        fs::remove(joined, ec);
        fs::remove(stampedLauncher, ec);
        throw;
    }
}


void writeSetupFolder(const TBuildPlan& plan, const TBuildOptions& options, const fs::path& stub,
                      const fs::path& staging) {
    // One cipher, set to the default password, enciphers both the package file and the data
    // archive.
    TMyBlowfish cipher(nullptr);
    cipher.Setpassword(TMyBlowfish::kDefaultPassword);
    writeBytes(staging / kPackageFileName, encipherContainer(writePackage(plan.package), cipher));

    const fs::path data = staging / kDataFileName;
    // By its UTF-8 name: on Windows path.string() would be the ANSI code page's.
    std::FILE* file = openFile(utf8PathOf(data), "wb");
    if (file == nullptr) throw EBuildError("cannot create " + data.string());
    // The bar is a local, so its destructor blanks its line also when the archive throws.
    TConsoleProgressBar bar(options.progress, "compressing ");
    TArchiveOptions archive;
    archive.level = options.level;
    archive.threads = options.threads;
    archive.progress = [&](std::uint64_t done, std::uint64_t total) {
        // The note is in whole mebibytes, rounded down: a total of 12,582,912 bytes reads as " of
        // 12 MB". A total of zero draws nothing.
        if (total != 0) bar.show(static_cast<int>(done * 100 / total), " of " + std::to_string(total >> 20) + " MB");
    };
    TCipherSink sink(file, cipher);
    try {
        writeDataArchive(plan.items, sink, archive);
        sink.finish();
    } catch (...) {
        std::fclose(file);
        throw;
    }
    bar.clear();
    // A failed close or a failed write through the sink makes the data file unusable.
    if (std::fclose(file) != 0 || sink.failed()) throw EBuildError("cannot write " + data.string());

    // The stub is copied first and then stamped in its copy, so the shipped stub is never changed.
    copyInto(stub, staging / kSetupProgramName);
    stampProgram(staging / kSetupProgramName, plan.identity, stub);
    // The picture takes the name the package header records for it.
    if (!plan.picture.empty()) copyInto(plan.picture, staging / plan.package.header.pictureName);
    if (!plan.readme.empty()) copyInto(plan.readme, staging / kReadmeFileName);
}

// Puts the staging folder in the output's place; an existing output is moved aside first and
// removed only once the new folder is in place.
void publish(const fs::path& staging, const fs::path& output, const std::string& suffix) {
    // Asked again: the folder may have changed while the build ran.
    const std::string refused = outputFolderProblem(output, {});
    // A refusal here stops the build before the existing output is touched.
    if (!refused.empty()) throw EBuildError(refused);
    std::error_code ec;
    // When there is no output yet, a single rename publishes the folder.
    if (!fs::exists(output, ec)) {
        fs::rename(staging, output, ec);
        if (ec) throw EBuildError("cannot rename " + staging.string() + " to " + output.string() + ": " + ec.message());
        return;
    }
    if (!fs::is_directory(output, ec)) throw EBuildError(output.string() + " exists and is not a folder");
    // The old output is moved aside to a hidden sibling instead of being deleted. If the second
    // rename fails, the old output can be renamed back.
    const fs::path old = hiddenSibling(output, ".old" + suffix);
    fs::rename(output, old, ec);
    if (ec) throw EBuildError("cannot move the old " + output.string() + " aside: " + ec.message());
    fs::rename(staging, output, ec);
    if (ec) {
        // The attempt to restore the old output keeps its own error apart, so the message reports
        // the first failure.
        std::error_code back;
        fs::rename(old, output, back);
        throw EBuildError("cannot rename " + staging.string() + " to " + output.string() + ": " + ec.message());
    }
    // Removal of the old output is best effort; the new folder is already in place.
    fs::remove_all(old, ec);
}

// What the build reads: no output folder may hold any of it.
std::vector<fs::path> buildInputs(const TBuildOptions& options, const TBuildPlan& plan) {
    std::error_code ec;
    // The manifest path is made absolute so outputFolderProblem compares it like the other paths.
    std::vector<fs::path> inputs = {fs::absolute(options.manifest, ec)};
    inputs.insert(inputs.end(), plan.sourceFolders.begin(), plan.sourceFolders.end());
    // An item found in a source folder is covered by that folder; asking the file system for the
    // real path of each of tens of thousands of files would cost a noticeable part of the build.
    for (const TPlannedItem& item : plan.items) {
        // Items outside every source folder, reached by their own paths, are listed one by one.
        const fs::path normal = fs::absolute(item.source, ec).lexically_normal();
        if (std::none_of(plan.sourceFolders.begin(), plan.sourceFolders.end(),
                         [&](const fs::path& folder) { return isInside(normal, folder); }))
            inputs.push_back(item.source);
    }
    for (const fs::path& file : {plan.picture, plan.readme, plan.identity.icon})
        if (!file.empty()) inputs.push_back(file);
    return inputs;
}

} // namespace

bool loadPlan(const fs::path& manifest, const TPlanOptions& options, bool warningsAsErrors, TBuildPlan& plan,
              std::ostream& err) {
    std::string text;
    if (!readText(manifest, text)) {
        err << "tarnwick-pack: cannot read the manifest " << manifest.string() << '\n';
        return false;
    }
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3); // a byte-order mark is harmless; toml++ would refuse it
    TDiagnostics diagnostics;
    const TManifest parsed = readManifest(text, manifest, diagnostics);
    // A manifest with bad syntax is not planned, and only its diagnostics are printed.
    if (parsed.syntaxOk) plan = planPackage(parsed, options, diagnostics);
    // Warnings are promoted before printing and counting, so with warningsAsErrors they appear and
    // count as errors. A report reads, for example, "1 error, 2 warnings; nothing written".
    if (warningsAsErrors) diagnostics.promoteWarnings();
    printDiagnostics(err, diagnostics, manifest.string(), text);
    if (diagnostics.hasErrors()) {
        err << diagnostics.errorCount() << (diagnostics.errorCount() == 1 ? " error, " : " errors, ")
            << diagnostics.warningCount() << (diagnostics.warningCount() == 1 ? " warning" : " warnings")
            << "; nothing written\n";
        return false;
    }
    return true;
}

int buildSetupFolder(const TBuildOptions& options, std::ostream& out, std::ostream& err) {
    TBuildPlan plan;
    if (!loadPlan(options.manifest, options.plan, options.warningsAsErrors, plan, err)) return 1;

    std::error_code ec;
    // weakly_canonical resolves the parts that exist, so isInside and the root check compare real
    // locations.
    const fs::path output = fs::weakly_canonical(fs::absolute(options.output, ec), ec);
    if (output.filename().empty() || output == output.root_path()) {
        err << "tarnwick-pack: " << options.output.string() << " cannot be the output folder\n";
        return 1;
    }
    // An output inside a source folder would be packed into the setup folder on the next build.
    for (const fs::path& source : plan.sourceFolders)
        if (isInside(output, source)) {
            err << "tarnwick-pack: the output " << output.string() << " lies inside the source folder "
                << source.string() << "; the next build would pack the setup folder into itself\n";
            return 1;
        }
    const std::string refused = outputFolderProblem(output, buildInputs(options, plan));
    if (!refused.empty()) {
        err << "tarnwick-pack: " << refused << "\nnothing written\n";
        return 1;
    }
    // The process id in the suffix keeps two builds of the same output from sharing a staging
    // folder.
    std::string suffix = "-";
    suffix += std::to_string(zaos::processId());
    const fs::path staging = hiddenSibling(output, ".partial" + suffix);
    try {
        const fs::path stub = findShippedProgram(options.stub, stubCandidates(options.arch, options.self), options.arch,
                                                 "setup program", "--stub");
        fs::create_directories(output.parent_path(), ec);
        // A folder left by an earlier run with the same process id is removed first.
        // create_directory then returns false if the folder still exists, which counts as a
        // failure.
        fs::remove_all(staging, ec);
        if (!fs::create_directory(staging, ec) || ec)
            throw EBuildError("cannot create " + staging.string() + (ec ? ": " + ec.message() : ""));
        // The launcher is found before anything is compressed, so a missing launcher fails the
        // build early.
        const fs::path launcher =
            options.singleFile ? findShippedProgram(options.launcher, launcherCandidates(options.arch, options.self),
                                                    options.arch, "launcher", "--launcher")
                               : fs::path();
        writeSetupFolder(plan, options, stub, staging);
        // Finishing steps see the complete folder, before any one-file conversion or publishing.
        for (const TFinishingStep& step : options.finishingSteps) step(staging);
        if (options.singleFile)
            makeSingleFile(staging, launcher, plan.identity, singleFileName(options, plan.identity), suffix,
                           newestItemTime(plan));
        publish(staging, output, suffix);
    } catch (const std::exception& e) {
        // The staging folder is removed on any failure, including one thrown by a finishing step.
        // An existing output stays as it was, except where publish failed to move it back.
        fs::remove_all(staging, ec);
        err << "tarnwick-pack: " << e.what() << "\nnothing written\n";
        return 1;
    }
    const TPackageHeader& h = plan.package.header;
    std::uint64_t bytes = 0;
    // The summary's byte total is the sum of the items' sizes, before compression.
    for (const TPlannedItem& item : plan.items) bytes += item.size;
    out << "built " << output.string() << ": \"" << ansiToUtf8(h.productName) << "\", " << counted(h.itemCount, "item")
        << " (" << counted(bytes, "byte") << "), " << counted(h.fileRecordCount, "file record") << ", "
        << counted(h.registryRecordCount, "registry record") << ", "
        << counted(plan.package.shortcuts.size(), "shortcut") << ", " << kSetupProgramName << " for "
        << archName(options.arch)
        << (options.singleFile ? ", as one file " + singleFileName(options, plan.identity) : std::string()) << '\n';
    return 0;
}

} // namespace tarnwick::pack
