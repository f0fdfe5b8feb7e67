#include "platform/folder/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace {

class PrivateFolder : public ::testing::Test {
protected:
    temp_folder folder_{"private-folder"};
    const std::string dir_ = folder_.path();
};

TEST_F(PrivateFolder, IsMadeForThisUserOnlyAndAcceptedAgain) {
    for (const std::string& path : {dir_ + "/trace", dir_ + "/missing/parents/trace"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(platform::make_private_folder(path).ok());
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_TRUE(platform::make_private_folder(path).ok());
    }
}

TEST_F(PrivateFolder, AnOwnFolderOthersMayWriteToIsMadeOursAlone) {
    for (mode_t mode : {0777, 0770, 0703, 01777}) {
        SCOPED_TRACE(mode);
        const std::string path = dir_ + "/trace";
        std::filesystem::remove_all(path);
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);

        ASSERT_TRUE(platform::make_private_folder(path).ok());
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}

TEST_F(PrivateFolder, RefusesWhatIsNotARealFolderOfThisUser) {
    std::ofstream(dir_ + "/file") << "x";
    std::filesystem::create_directory(dir_ + "/real");
    std::filesystem::create_directory_symlink(dir_ + "/real", dir_ + "/link");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"a file", dir_ + "/file"},
        {"a link to a folder", dir_ + "/link"},
        {"a file on the way", dir_ + "/file/trace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::make_private_folder(c.path).ok());
    }
}

TEST_F(PrivateFolder, RefusesAFolderOwnedByAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    const std::string path = dir_ + "/planted";
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const auto made = platform::make_private_folder(path);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code, EPERM);
}

TEST_F(PrivateFolder, OwnFolderWithOtherPermissionsIsTightened) {
    const std::string path = dir_ + "/open";
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    ASSERT_TRUE(platform::make_private_folder(path).ok());
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(PrivateFolder, UserTempFolderIsPerUserUnderTmpdir) {
    const std::string expected = "/zentrik-" + std::to_string(::geteuid()) + "/";
    const struct {
        const char* name;
        std::string tmpdir;
        std::string folder;
    } cases[] = {
        {"TMPDIR", dir_ + "/tmp", dir_ + "/tmp" + expected},
        {"trailing slashes", dir_ + "/tmp2//", dir_ + "/tmp2" + expected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
        const auto folder = platform::user_temp_folder();
        ::unsetenv("TMPDIR");
        ASSERT_TRUE(folder.ok()) << folder.error().text();
        EXPECT_EQ(folder.value(), c.folder);
        struct stat st {};
        ASSERT_EQ(::lstat(c.folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }

    // A link planted in its place is refused, never followed.
    std::filesystem::create_directories(dir_ + "/tmp3");
    std::filesystem::create_directory_symlink(dir_ + "/real", dir_ + "/tmp3" + expected.substr(0, expected.size() - 1));
    std::filesystem::create_directory(dir_ + "/real");
    ::setenv("TMPDIR", (dir_ + "/tmp3").c_str(), 1);
    EXPECT_FALSE(platform::user_temp_folder().ok());
    ::unsetenv("TMPDIR");
}

}  // namespace
