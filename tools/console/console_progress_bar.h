// The progress bar the command-line tools draw on standard error: forty cells and a percentage,
// after a label and before a note of the caller's. Drawn only when the caller enables it (when its
// output is a terminal) and only once the work has run half a second, so short runs print nothing
// of the sort; redrawn only when the percentage changes.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace tarnwick {

class TConsoleProgressBar {
public:
    // label stands before the bar ("compressing "); it may be empty.
    TConsoleProgressBar(bool enabled, std::string label);
    ~TConsoleProgressBar() { clear(); }
    TConsoleProgressBar(const TConsoleProgressBar&) = delete;
    TConsoleProgressBar& operator=(const TConsoleProgressBar&) = delete;

    // percent from 0 to 100; note follows the percentage (" of 12 MB").
    void show(int percent, const std::string& note = {});
    // Blanks the bar's line, so a message or a prompt can take it; the next show draws it again.
    void clear();

private:
    bool enabled_;
    std::string label_;
    std::size_t shownWidth_ = 0; // characters on the line now; 0 when no bar is shown
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point started_;
};

} // namespace tarnwick
