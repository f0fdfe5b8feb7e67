/*
 * Tests own_program_path and own_program_folder against TEST_PROGRAM_PATH resolved with
 * std::filesystem::canonical. It also tests remove_file, which deletes a file but fails with
 * EISDIR on a folder and leaves the folder in place.
 */
#include "platform/filesystem/filesystem.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

TEST(Filesystem, OwnProgramPathIsTheRunningProgramResolved) {
    const auto own = platform::own_program_path();
    ASSERT_TRUE(own.ok()) << own.error().text();
    // canonical resolves links and dot parts, so the helper must return the fully resolved path,
    // not just the path used to start the program.
    EXPECT_EQ(own.value(), std::filesystem::canonical(TEST_PROGRAM_PATH).string());
}

TEST(Filesystem, OwnProgramFolderHoldsTheRunningProgram) {
    const auto folder = platform::own_program_folder();
    ASSERT_TRUE(folder.ok()) << folder.error().text();
    EXPECT_EQ(folder.value(), std::filesystem::canonical(TEST_PROGRAM_PATH).parent_path().string());
}

TEST(Filesystem, RemoveFileDeletesFilesButNeverFolders) {
    const temp_folder scratch("filesystem");
    const std::string& dir = scratch.path();
    std::ofstream(dir + "/file") << "x";
    std::filesystem::create_directory(dir + "/empty");

    EXPECT_TRUE(platform::remove_file(dir + "/file").ok());
    EXPECT_FALSE(std::filesystem::exists(dir + "/file"));

    const auto folder = platform::remove_file(dir + "/empty");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().code, EISDIR);
    // The failed call left the empty folder where it was.
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/empty"));
}

}  // namespace
