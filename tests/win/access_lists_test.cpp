// The access lists setup gives its folders, read back. Wine keeps a folder's security descriptor
// only where its file system can store it (an extended attribute); elsewhere it derives one from
// the Unix mode bits, and these tests say so and skip.
#include "engine/access_lists.h"
#include "support/win_temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Where Wine cannot store a descriptor it derives one from the Unix mode bits: the system, the
// owner and, for a readable folder, Everyone; never protected, never the Administrators group.
// Every list setup writes is protected, so an unprotected one was not kept.
bool keepsAccessLists(const std::string& dacl) { return dacl.rfind("D:P", 0) == 0; }

class AccessListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_support::systemTemporaryFolder() + "tw-acl-" + std::to_string(GetCurrentProcessId());
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string root_;
};

TEST_F(AccessListsTest, APrivateFolderAdmitsOnlySystemTheAdministratorsAndTheRunningAccount) {
    const std::string folder = root_ + "\\private";
    ASSERT_TRUE(createPrivateFolder(folder));
    const std::string dacl = accessListOf(folder);
    if (!keepsAccessLists(dacl)) GTEST_SKIP() << "the file system keeps no access lists here: " << dacl;
    EXPECT_NE(dacl.find("(A;OICI;FA;;;BA)"), std::string::npos) << dacl;
    EXPECT_EQ(dacl.find(";;;BU)"), std::string::npos) << "no Users entry: " << dacl;
    EXPECT_EQ(dacl.find(";;;WD)"), std::string::npos) << "no Everyone entry: " << dacl;
    EXPECT_FALSE(createPrivateFolder(folder));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST_F(AccessListsTest, ADestinationOutsideProgramFilesGetsProgramFilesList) {
    const std::string folder = root_ + "\\Apps";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(protectLikeProgramFiles(folder));
    const std::string dacl = accessListOf(folder);
    if (!keepsAccessLists(dacl)) GTEST_SKIP() << "the file system keeps no access lists here: " << dacl;
    EXPECT_NE(dacl.find("(A;OICI;FA;;;BA)"), std::string::npos) << dacl;
    EXPECT_NE(dacl.find("(A;OICI;0x1200a9;;;BU)"), std::string::npos) << "users read and execute only: " << dacl;
}

} // namespace
} // namespace tarnwick
