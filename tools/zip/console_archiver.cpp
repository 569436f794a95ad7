/*
 * Wraps the archiver for console use. A per-item failure is printed to standard error, counted in
 * failures_, and skipped so the run goes on. The progress bar is wiped before each message or
 * prompt so the text does not land inside it. failures() lets the caller pick the exit status.
 */
#include "console_archiver.h"

#include <iostream>

#include "zip/os/os.h"

namespace tarnwick::tool {

// The bar is drawn only when both descriptor 1 (stdout) and descriptor 2 (stderr) are terminals;
// if either is redirected, nothing is drawn.
TConsoleArchiver::TConsoleArchiver() : TZipArchiver(nullptr), bar_(zaos::isTerminal(1) && zaos::isTerminal(2), "") {}

void TConsoleArchiver::clearProgress() { bar_.clear(); }

void TConsoleArchiver::report(const std::string& fileName, const std::string& message) {
    // The bar is cleared before writing, so the message starts on a clean line rather than after
    // the bar's text.
    clearProgress();
    ++failures_;
    std::cerr << "tarnwick-zip: " << zaos::consoleText(fileName) << ": " << zaos::consoleText(message) << '\n';
}

void TConsoleArchiver::DoOnProcessFileFailure(const std::string& fileName, TZAProcessOperation, int, int,
                                              const std::string& message, TZAAction& action) {
    report(fileName, message);
    // Ignoring the item lets processing continue with the next one; the failure was already
    // counted by report.
    action = fxaIgnore;
}

void TConsoleArchiver::DoOnConfirmOverwrite(const std::string& sourceFileName, std::string& destFileName,
                                            bool& confirm) {
    // The base handler may prompt on the console, so the bar is cleared first to keep the question
    // readable.
    clearProgress();
    TZipArchiver::DoOnConfirmOverwrite(sourceFileName, destFileName, confirm);
}

void TConsoleArchiver::DoOnOverallProgress(double progress, TZAProcessOperation operation, TZAProgressPhase phase,
                                           bool& cancel) {
    TZipArchiver::DoOnOverallProgress(progress, operation, phase, cancel);
    // The cast truncates, so a progress of 42.9 is drawn as 42.
    bar_.show(static_cast<int>(progress));
}

} // namespace tarnwick::tool
