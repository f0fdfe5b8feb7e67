#include "platform/filesystem/filesystem.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

TEST(Filesystem, OwnProgramPathIsTheRunningProgramResolved) {
    const auto own = platform::own_program_path();
    ASSERT_TRUE(own.ok()) << own.error().text();
    EXPECT_EQ(own.value(), std::filesystem::canonical(TEST_PROGRAM_PATH).string());
}

TEST(Filesystem, RemoveFileDeletesFilesButNeverFolders) {
    std::string dir = ::testing::TempDir() + "filesystem-XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    std::ofstream(dir + "/file") << "x";
    std::filesystem::create_directory(dir + "/empty");

    EXPECT_TRUE(platform::remove_file(dir + "/file").ok());
    EXPECT_FALSE(std::filesystem::exists(dir + "/file"));

    const auto folder = platform::remove_file(dir + "/empty");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().code, EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/empty"));

    std::filesystem::remove_all(dir);
}

}  // namespace
