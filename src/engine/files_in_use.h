// Files that another program holds so that setup cannot replace or remove them, found before
// anything changes, and the programs that hold them as Windows' Restart Manager names them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

// The paths among paths that exist and cannot be moved aside now (held open without sharing
// their deletion, as a program holds a document, or a scanner a file). A running program's own
// .exe can be moved aside, and is not listed: it is replaced and removed at the next restart.
std::vector<std::string> filesThatCannotBeReplaced(const std::vector<std::string>& paths);

// The Restart Manager as setup uses it; a seam, so tests can stand in for it (Wine's answers with
// nothing at all).
class TRestartManager {
public:
    virtual ~TRestartManager() = default;
    // The programs holding any of files, by their names as Windows shows them; empty when none or
    // when the Restart Manager cannot tell.
    virtual std::vector<std::string> ProgramsHolding(const std::vector<std::string>& files) = 0;
    // Asks the programs holding files to close, and waits until they have; false when they did not.
    virtual bool CloseProgramsHolding(const std::vector<std::string>& files) = 0;
};

// Windows' own, from rstrtmgr.dll in the system folder (Vista and later; on older systems it
// names nothing and closes nothing).
TRestartManager& systemRestartManager();

// The text that names what holds the files: the programs where the Restart Manager names them,
// otherwise the files.
std::string describeFilesInUse(const std::vector<std::string>& files, const std::vector<std::string>& programs);

// What to do while files are held, before anything changes.
enum class TFilesInUseOutcome { free, cancelled, stillInUse };
struct TFilesInUsePolicy {
    bool unattended = false;        // no one to ask: /S
    bool closeApplications = false; // /CLOSEAPPLICATIONS: ask the holding programs to close
    // The wizard's question (Retry or Cancel); true for Retry.
    std::function<bool(const std::string& text)> askRetry;
    std::function<void(const std::string& line)> log;
    // How long a file may be held before it counts as in use (a scanner's look at a new file).
    unsigned momentMs = 3000;
};

// Checks paths until none is held: the wizard asks Retry or Cancel, unattended setup with
// closeApplications asks the programs to close (through restartManager) and checks again a few
// times, without it gives up at once. Each round is logged with the files and the programs.
TFilesInUseOutcome waitForFilesToBeFree(const std::vector<std::string>& paths, TRestartManager& restartManager,
                                        const TFilesInUsePolicy& policy);

} // namespace tarnwick
