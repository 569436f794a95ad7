// The installation run: reads the data file in place through the container's cipher, decodes each
// numbered item straight to the first place that names it (the main program last) and copies it
// from there to any other, writes the registry entries, makes the program folder's shortcuts,
// registers the uninstaller and records the user's answers, then moves the wizard to its last page.
// Nothing goes through the temporary folder.
//
// A failure of its own (the data file missing or damaged, a folder or key it cannot create, a file
// it cannot replace or write) is shown, everything the run changed is undone, and the program
// ends. A data file that is cut short or lacks an item stops the run before anything changes; an
// item whose bytes fail their checksum stops it as it is written. Another error raised inside it
// (a number value that is not a number) escapes to the caller after the archive is closed and the
// changes are undone.
#pragma once

#include "engine/registry_access.h"
#include "engine/run_host.h"
#include "engine/run_state.h"
#include "package/package_reader.h"
#include "package/setup_folder_names.h" // itemName, as the runs and their tests use it

#include <string>

namespace tarnwick {

class TMyBlowfish;
class TZipArchiver;

// The window's OnFileProgress handler: each item adds up to 100 units to the bar; a percentage
// below the last one starts a new item; fractions lost to truncation are not carried over.
void advanceExtractionProgress(TRunHost& host, double& lastProgress, double progress);

// package is positioned behind the header. archiver is the window's archive component with its
// progress handler bound. Sets mainProgramPath to the main item's destination (empty without one).
// True when the run got to its end; false after a failure of its own (shown, program ended).
// Every change from the first file placed on is journaled (state.journalPath) and undone when the
// run fails, by its own failure or by an error escaping it; report tells what happened.
bool runInstallation(TRunHost& host, const TRunState& state, TPackageReader& package, TRegistryAccess& registry,
                     TMyBlowfish& cipher, TZipArchiver& archiver, std::string& mainProgramPath,
                     TRunReport* report = nullptr);

} // namespace tarnwick
