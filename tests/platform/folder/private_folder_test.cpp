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

}  // namespace
