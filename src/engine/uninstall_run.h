// The uninstallation run: removes what the installation placed, as the package and the registry
// describe it, and last the package copy beside uninst.exe, so that a run that did not complete
// can be started again. A file or value that cannot be removed stays, as it is; every removal is
// journaled (transaction.h): files are moved aside until the run completes, and a run that cannot
// journal a change undoes what it did. It always ends the program.
#pragma once

#include "engine/registry_access.h"
#include "engine/run_host.h"
#include "engine/run_state.h"
#include "package/package_reader.h"

#include <string>

namespace tarnwick {

// package is positioned behind the header; the run reads F file records, R registry records and
// the shortcut list behind them.
void runUninstallation(TRunHost& host, const TRunState& state, TPackageReader& package, TRegistryAccess& registry,
                       TRunReport* report = nullptr);

// Deletes everything inside path, recursively, and leaves path itself. Failures are skipped.
// Links to folders elsewhere (junctions, symbolic links) are removed, never followed.
void EmptyFolder(const std::string& path);

class TTransaction;
// The same through a run's transaction: files moved aside, folders journaled.
void EmptyFolder(const std::string& path, TTransaction& transaction);

} // namespace tarnwick
