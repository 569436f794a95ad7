/*
 * Draws a one-line bar on standard error by returning to the line's start with a carriage return
 * and overwriting it, and blanks that line again when cleared.
 */
#include "console_progress_bar.h"

#include <cstdio>
#include <utility>

namespace tarnwick {

namespace {
constexpr int kCells = 40;
}

TConsoleProgressBar::TConsoleProgressBar(bool enabled, std::string label)
    : enabled_(enabled), label_(std::move(label)), started_(std::chrono::steady_clock::now()) {}

void TConsoleProgressBar::show(int percent, const std::string& note) {
    if (!enabled_) return;
    // Any call in the first half second is dropped, so a run shorter than that leaves the terminal
    // untouched.
    if (std::chrono::steady_clock::now() - started_ < std::chrono::milliseconds(500)) return;
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    // 37 percent, for example, gives 37 * 40 / 100 = 14 filled cells; integer division rounds
    // down.
    const int filled = percent * kCells / 100;
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    const std::string line = label_ + "[" + std::string(static_cast<std::size_t>(filled), '#') +
                             std::string(static_cast<std::size_t>(kCells - filled), ' ') + "] " + number + note;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    // The width is kept so clear() can overwrite exactly this many characters.
    shownWidth_ = line.size();
}

void TConsoleProgressBar::clear() {
    if (shownWidth_ == 0) return;
    std::fprintf(stderr, "\r%s\r", std::string(shownWidth_, ' ').c_str());
    std::fflush(stderr);
    shownWidth_ = 0;
    // Forgetting the last percentage makes the next show redraw even at an unchanged value.
    lastPercent_ = -1;
}

} // namespace tarnwick
