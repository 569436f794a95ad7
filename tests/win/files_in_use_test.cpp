// Files held by other programs, found before anything changes, against Wine's real share modes,
// with a stand-in for the Restart Manager (Wine's names nothing): the wizard's Retry and Cancel,
// /S with and without /CLOSEAPPLICATIONS, and the names the user is shown.
#include "engine/files_in_use.h"
#include "support/win_temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Names a program for held files, and "closes" it by letting go of the handle.
class TStandInRestartManager final : public TRestartManager {
public:
    std::vector<std::string> names;
    HANDLE* heldBy = nullptr;
    int closeCalls = 0;
    std::vector<std::string> ProgramsHolding(const std::vector<std::string>&) override { return names; }
    bool CloseProgramsHolding(const std::vector<std::string>&) override {
        ++closeCalls;
        if (heldBy && *heldBy != INVALID_HANDLE_VALUE) {
            CloseHandle(*heldBy);
            *heldBy = INVALID_HANDLE_VALUE;
        }
        return true;
    }
};

class FilesInUseTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_support::systemTemporaryFolder() + "tw-inuse-" + std::to_string(GetCurrentProcessId());
        fs::create_directories(root_);
        for (const char* name : {"\\app.exe", "\\doc.txt"}) std::ofstream(root_ + name) << "x";
        paths_ = {root_ + "\\app.exe", root_ + "\\doc.txt", root_ + "\\not there.dll"};
    }
    void TearDown() override {
        release();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // As a program holds a document: no sharing at all.
    void hold(const std::string& path) {
        held_ = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held_, INVALID_HANDLE_VALUE);
    }
    void release() {
        if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
        held_ = INVALID_HANDLE_VALUE;
    }
    TFilesInUsePolicy policy(bool unattended, bool close = false) {
        TFilesInUsePolicy p;
        p.unattended = unattended;
        p.closeApplications = close;
        p.momentMs = 0; // these holds last; the scanner's moment has its own test
        p.log = [this](const std::string& line) { log_.push_back(line); };
        return p;
    }

    std::string root_;
    std::vector<std::string> paths_, log_;
    HANDLE held_ = INVALID_HANDLE_VALUE;
    TStandInRestartManager rm_;
};

TEST_F(FilesInUseTest, FreeFilesAndFilesOpenWithSharingAskNothing) {
    // A running program's own file is open sharing its deletion: it can be moved aside.
    HANDLE running = CreateFileA((root_ + "\\app.exe").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    TFilesInUsePolicy p = policy(false);
    p.askRetry = [](const std::string&) { return ADD_FAILURE() << "asked", false; };
    EXPECT_EQ(waitForFilesToBeFree(paths_, rm_, p), TFilesInUseOutcome::free);
    EXPECT_TRUE(log_.empty());
    CloseHandle(running);
}

TEST_F(FilesInUseTest, TheWizardAsksUntilRetryFindsThemFreeOrTheUserCancels) {
    hold(root_ + "\\doc.txt");
    rm_.names = {"Notepad (process 42)"};
    std::vector<std::string> questions;
    TFilesInUsePolicy p = policy(false);
    p.askRetry = [&](const std::string& text) {
        questions.push_back(text);
        if (questions.size() == 2) release(); // the user closes the program, then Retry
        return true;
    };
    EXPECT_EQ(waitForFilesToBeFree(paths_, rm_, p), TFilesInUseOutcome::free);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_NE(questions[0].find("This program uses files that setup must replace:\nNotepad (process 42)"),
              std::string::npos)
        << questions[0];
    EXPECT_NE(questions[0].find("press Retry, or press Cancel"), std::string::npos);

    hold(root_ + "\\doc.txt");
    rm_.names.clear(); // the Restart Manager cannot tell: the file is named instead
    p.askRetry = [&](const std::string& text) {
        questions.push_back(text);
        return false;
    };
    EXPECT_EQ(waitForFilesToBeFree(paths_, rm_, p), TFilesInUseOutcome::cancelled);
    EXPECT_NE(questions.back().find("This file is in use by another program:\n" + root_ + "\\doc.txt"),
              std::string::npos)
        << questions.back();
    EXPECT_EQ(rm_.closeCalls, 0);
}

TEST_F(FilesInUseTest, UnattendedGivesUpAtOnceOrClosesTheProgramsWhenAllowed) {
    hold(root_ + "\\app.exe");
    EXPECT_EQ(waitForFilesToBeFree(paths_, rm_, policy(true)), TFilesInUseOutcome::stillInUse);
    EXPECT_EQ(rm_.closeCalls, 0);
    EXPECT_NE(log_.back().find(root_ + "\\app.exe"), std::string::npos) << log_.back();

    rm_.heldBy = &held_;
    EXPECT_EQ(waitForFilesToBeFree(paths_, rm_, policy(true, true)), TFilesInUseOutcome::free);
    EXPECT_EQ(rm_.closeCalls, 1);

    // A program that does not close: a bounded number of tries, then the same answer.
    hold(root_ + "\\app.exe");
    rm_.heldBy = nullptr;
    EXPECT_EQ(waitForFilesToBeFree(paths_, rm_, policy(true, true)), TFilesInUseOutcome::stillInUse);
    EXPECT_EQ(rm_.closeCalls, 4);
}

// An on-access scanner holds each new file for a moment: unattended setup neither gives up nor
// asks, it looks again until the moment has passed.
TEST_F(FilesInUseTest, AFileHeldForAMomentIsNotInUse) {
    hold(root_ + "\\doc.txt");
    std::thread scanner([this] {
        Sleep(200);
        release();
    });
    TFilesInUsePolicy p = policy(true);
    p.momentMs = 3000;
    EXPECT_EQ(waitForFilesToBeFree(paths_, rm_, p), TFilesInUseOutcome::free);
    scanner.join();
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("held for a moment were free after"), std::string::npos) << log_[0];

    hold(root_ + "\\doc.txt"); // held beyond the moment: in use, as before
    p.momentMs = 300;
    EXPECT_EQ(waitForFilesToBeFree(paths_, rm_, p), TFilesInUseOutcome::stillInUse);
}

TEST_F(FilesInUseTest, WindowsOwnRestartManagerCanBeAskedWhateverItKnows) {
    hold(root_ + "\\doc.txt");
    // Under Wine it names nothing; on Windows it names this test program. Either way it answers.
    const std::vector<std::string> programs = systemRestartManager().ProgramsHolding({root_ + "\\doc.txt"});
    std::cout << "[ rstrtmgr ] " << programs.size() << " program(s) named\n";
    EXPECT_EQ(filesThatCannotBeReplaced(paths_), std::vector<std::string>{root_ + "\\doc.txt"});
}

} // namespace
} // namespace tarnwick
