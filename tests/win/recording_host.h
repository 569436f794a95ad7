// A TRunHost that records what a run does to the window, for tests that drive the runs without one.
#pragma once

#include "engine/run_host.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick::testing {

class RecordingHost final : public TRunHost {
public:
    void SetProgressMax(int max) override { max_ = max; }
    int ProgressMax() const override { return max_; }
    // The position is clamped into 0..max, with a negative max counted as 0. For example, max 100
    // and position 150 records 100, and max -5 with position 3 records 0. Each clamped value is
    // appended to positions, so a run must set the maximum first for the clamp to use its range.
    void SetProgressPosition(int position) override {
        position_ = std::clamp(position, 0, std::max(max_, 0));
        positions.push_back(position_);
    }
    int ProgressPosition() const override { return position_; }
    void SetProgressLabel(const std::string& text) override { labels.push_back(text); }
    void ProcessMessages() override { ++messagePasses; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void Terminate() override { terminated = true; }
    void SetNavigationEnabled(bool enabled) override { navigation.push_back(enabled); }
    void PerformNext() override { ++nextActions; }
    // onPhase is optional; when it is unset, phase starts are dropped and nothing records them.
    void PhaseStarted(const char* phase) override {
        if (onPhase) onPhase(phase);
    }
    void Log(const std::string& line) override { log.push_back(line); }

    std::vector<int> positions;
    std::vector<std::string> labels;
    std::vector<std::string> messages;
    std::vector<bool> navigation;
    std::vector<std::string> log;
    std::function<void(const std::string&)> onPhase; // called as each phase of a run starts
    int messagePasses = 0;
    int nextActions = 0;
    bool terminated = false;

private:
    // Starts at 100, so positions set before any SetProgressMax are clamped to 0..100.
    int max_ = 100;
    int position_ = 0;
};

} // namespace tarnwick::testing
