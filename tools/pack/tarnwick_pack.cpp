// tarnwick-pack: builds a setup folder from a product folder and a manifest, inspects, verifies
// and starts manifests, and writes winget manifests for one-file setups. Exit codes: 0 done, 1 a
// fault in the input, 2 wrong usage.
#include "build_command.h"
#include "init_command.h"
#include "inspect_command.h"
#include "signing.h"
#include "single_file_name.h"
#include "utf8_console.h"
#include "verify_command.h"
#include "winget_command.h"
#include "zip/os/os.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <thread>

#ifndef TARNWICK_VERSION
// The version printed by --version and written as the winget generator when the build gives none.
#define TARNWICK_VERSION "0.0.0"
#endif

namespace fs = std::filesystem;
using namespace tarnwick::pack;

namespace {

// SOURCE_DATE_EPOCH, when set: a whole number of seconds; anything else is a usage error.
bool sourceDateEpoch(std::optional<std::int64_t>& epoch) {
    // An unset or empty variable leaves epoch untouched and is not an error.
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0') return true;
    std::int64_t value = 0;
    const std::string s = text;
    // from_chars accepts only decimal digits with an optional leading '-'. A leading '+' or blank
    // fails, and an overflowing value sets ec.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // The ptr test rejects trailing text such as "12s", and value < 0 rejects "-5".
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || value < 0) {
        std::cerr << "tarnwick-pack: SOURCE_DATE_EPOCH='" << s << "' is not a number of seconds\n";
        return false;
    }
    epoch = value;
    return true;
}

// --output-name and -o as the one-file setup takes them; empty when they are fine.
std::string singleFileUsageProblem(const TBuildOptions& build) {
    // Without --single-file both checks are skipped, because -o then names the setup folder
    // itself.
    if (!build.singleFile) return {};
    if (!build.outputName.empty())
        if (const std::optional<std::string> fault = singleFileNameFault(build.outputName))
            return "--output-name '" + build.outputName + "': " + *fault;
    // The suffix test ignores case, so "-o out/App-Setup.EXE" is refused as well.
    if (hasProgramExtension(build.output.filename().string()))
        return "-o " + build.output.string() +
               ": -o names the folder the one-file setup goes into; give the file's name with --output-name";
    return {};
}

} // namespace

int main(int argc, char** argv) {
    // Kept alive for all of main, so the console's code page comes back only when main returns.
    const TUtf8Console console;
    CLI::App app{"tarnwick-pack: makes a setup folder (setup.exe, _setup.pkg, _setup.dat) from a product folder and a "
                 "TOML manifest.\nSee docs/manifest.md for the manifest.",
                 "tarnwick-pack"};
    app.set_version_flag("--version", "tarnwick-pack " TARNWICK_VERSION);
    // Exactly one subcommand must be given; none, or two, is a parse error and exits with 2.
    app.require_subcommand(1);

    TBuildOptions build;
    std::string arch = "x64";
    // hardware_concurrency may return 0, so the default is at least 1 thread.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    TSigningOptions signing;
    CLI::App* buildCmd = app.add_subcommand("build", "Build a setup folder from a manifest");
    buildCmd->add_option("MANIFEST", build.manifest, "The manifest (TOML)")->required();
    buildCmd->add_option("-o,--output", build.output, "The setup folder to write (replaced when the build succeeds)")
        ->required();
    buildCmd->add_option("--arch", arch, "Architecture of setup.exe")
        ->check(CLI::IsMember({"x64", "x86"}))
        ->capture_default_str();
    buildCmd->add_option("--level", build.level, "Deflate level of the data archive, 0 (store) to 9")
        ->check(CLI::Range(0, 9))
        ->capture_default_str();
    buildCmd->add_option("-j,--jobs", jobs, "Compression threads (the output does not depend on it)")
        ->check(CLI::Range(1u, 64u))
        ->capture_default_str();
    buildCmd->add_option("--stub", build.stub, "The setup program to ship (default: the installed one for --arch)");
    CLI::Option* singleFile =
        buildCmd->add_flag("--single-file", build.singleFile,
                           "Write one program into the output folder instead, <name>-<version>-setup.exe: the launcher "
                           "with the setup folder appended");
    // needs() makes --output-name without --single-file a parse error.
    buildCmd->add_option("--output-name", build.outputName, "The one-file setup's name (ends in .exe)")
        ->needs(singleFile);
    buildCmd->add_option("--launcher", build.launcher,
                         "The launcher for --single-file (default: the installed one for --arch)");
    buildCmd->add_flag("--warnings-as-errors", build.warningsAsErrors,
                       "Refuse to build when the manifest has warnings");
    // These signing options are not checked against each other here; addSigningStep does that
    // after parsing.
    buildCmd->add_option("--sign", signing.pkcs12, "Sign setup.exe with this PKCS#12 file (through osslsigncode)");
    buildCmd->add_option("--sign-cert", signing.certificate, "Sign with this certificate (PEM or DER)...");
    buildCmd->add_option("--sign-key", signing.key, "...and this private key");
    buildCmd->add_option("--sign-pass-file", signing.passwordFile, "A file holding the key's password");
    buildCmd->add_option("--timestamp-url", signing.timestampUrl, "Time-stamping service for the signature");

    std::string inspectTarget;
    fs::path extractTo;
    CLI::App* inspectCmd = app.add_subcommand("inspect", "Print a setup folder's package as a manifest, and its items");
    inspectCmd->add_option("TARGET", inspectTarget, "A setup folder, or a _setup.pkg file")->required();
    inspectCmd->add_option(
        "--extract", extractTo,
        "Also write the items, the picture and the printed manifest (tarnwick.toml) into this folder, "
        "ready to build the same package again");

    fs::path verifyDir;
    CLI::App* verifyCmd = app.add_subcommand("verify", "Check a setup folder the way setup reads it");
    verifyCmd->add_option("DIR", verifyDir, "The setup folder")->required();

    // Without DIR, init works on the current folder.
    fs::path initDir = ".";
    bool initForce = false;
    CLI::App* initCmd =
        app.add_subcommand("init", "Write a starter manifest (tarnwick.toml) for the files in a folder");
    initCmd->add_option("DIR", initDir, "The product's folder")->capture_default_str();
    initCmd->add_flag("--force", initForce, "Replace an existing tarnwick.toml");

    TWingetOptions winget;
    CLI::App* wingetCmd =
        app.add_subcommand("winget",
                           "Write the winget manifest (version, installer, default locale) for a one-file setup");
    wingetCmd->add_option("TARGET", winget.target, "The one-file setup, or the folder build --single-file wrote")
        ->required();
    wingetCmd->add_option("--url", winget.url, "Where the one-file setup will be downloaded from (https://...)")
        ->required();
    wingetCmd->add_option("--id", winget.identifier,
                          "The package identifier (default: Publisher.Product from the package)");
    wingetCmd->add_option("-o,--output", winget.output, "The folder for the three files")->capture_default_str();
    wingetCmd->add_option("--license", winget.license, "The License text (default: a placeholder to edit)");
    wingetCmd->add_option("--description", winget.description, "The ShortDescription (default: a placeholder to edit)");

    // Help and --version arrive as CLI::Success and exit with app.exit's code. Any other parse
    // error prints its message and exits with 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    // Only the build command reads SOURCE_DATE_EPOCH, so a malformed value does not stop inspect,
    // verify, winget or init.
    if (*buildCmd) {
        if (!sourceDateEpoch(build.plan.sourceDateEpoch)) return 2;
        build.arch = arch == "x86" ? TArch::x86 : TArch::x64;
        build.threads = jobs;
        // The packager's own path is where the installed stub and launcher are looked for.
        build.self = selfExecutablePath(argc > 0 ? argv[0] : nullptr);
        // Progress is shown only when stderr (descriptor 2) is a terminal.
        build.progress = tarnwick::zaos::isTerminal(2);
        // Usage problems are caught before any build work starts, so a bad name exits with 2 and
        // writes nothing.
        if (const std::string problem = singleFileUsageProblem(build); !problem.empty()) {
            std::cerr << "tarnwick-pack: " << problem << '\n';
            return 2;
        }
        std::string problem;
        // The signature's time is set from the same epoch as the package plan, so a reproducible
        // build also gets a reproducible signature.
        signing.signingTime = build.plan.sourceDateEpoch;
        if (!addSigningStep(signing, build.finishingSteps, problem)) {
            std::cerr << "tarnwick-pack: " << problem << '\n';
            return 2;
        }
        // The build's own exit code is passed through as the process result.
        return buildSetupFolder(build, std::cout, std::cerr);
    }
    if (*inspectCmd) return inspectSetup(inspectTarget, extractTo, std::cout, std::cerr);
    if (*verifyCmd) return verifySetupFolder(verifyDir, std::cout);
    if (*wingetCmd) {
        winget.generator = "tarnwick-pack " TARNWICK_VERSION;
        return writeWingetManifest(winget, std::cout, std::cerr);
    }
    if (*initCmd) return writeStarterManifest(initDir, initForce, std::cout, std::cerr);
    // Reached only if none of the parsed subcommands was recognised above.
    return 2;
}
