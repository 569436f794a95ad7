/*
 * Maps each exit code to a short phrase and holds the run's exit code, which starts as cancelled
 * until the run sets another.
 */
#include "app/exit_codes.h"

namespace tarnwick {

TExitCode SetupExitCode = ecCancelled;

const char* exitCodeMeaning(TExitCode code) {
    switch (code) {
    case ecSuccess: return "success";
    case ecCouldNotStart: return "setup could not start";
    case ecCancelled: return "cancelled by the user";
    case ecFailed: return "the installation failed";
    case ecBadCommandLine: return "bad command line";
    case ecFailedUndone: return "failed, nothing changed";
    case ecNewerInstalled: return "a newer version is installed";
    case ecFilesInUse: return "files in use";
    }
    // Reached only for an integer outside the enum's eight values, such as one cast to TExitCode.
    return "unknown";
}

} // namespace tarnwick
