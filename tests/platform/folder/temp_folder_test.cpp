/*
 * Tests platform::temp_folder::create, which makes a uniquely named directory under a parent from
 * a prefix and gives both its path and an open descriptor. A fixture gives each test a scratch
 * parent holding outside.txt, which must survive every cleanup because a symlink to it is planted
 * inside the folders being removed. The tests cover the name, the mode and the descriptor, and
 * check that files opened through the descriptor land inside. They also check that destruction,
 * remove() and moving all delete the whole tree while keep() leaves it, and that a missing parent
 * reports the failing mkdtemp call.
 */
#include "platform/folder/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
protected:
    // Runs before each test, so outside.txt exists for fill() to link to and for the later check
    // that removal leaves it in place.
    void SetUp() override { std::ofstream(outside()) << "stays"; }

    std::string outside() const { return parent_.path() + "/outside.txt"; }

    // Something in every corner, so "removed whole" means something.
    void fill(const std::string& path) const {
        fs::create_directories(path + "/sub/deeper");
        std::ofstream(path + "/a.pdf") << "a";
        std::ofstream(path + "/sub/deeper/b.pdf") << "b";
        // The link points out of the folder, so removing the folder must delete the link itself
        // and never follow it to outside().
        fs::create_symlink(outside(), path + "/sub/link");
    }

    // This is the test-support temp_folder, not platform::temp_folder; it supplies the parent
    // directory each test creates its folders in.
    temp_folder parent_{"temp-folder"};
};

TEST_F(TempFolder, IsPrivateNewAndOpenedUnderItsPrefix) {
    auto made = platform::temp_folder::create(parent_.path(), "run-");
    ASSERT_TRUE(made.ok()) << made.error().text();
    const platform::temp_folder& folder = made.value();

    const fs::path path(folder.path());
    EXPECT_EQ(path.parent_path(), fs::path(parent_.path()));
    EXPECT_TRUE(path.filename().string().starts_with("run-")) << path;
    // The four characters of the prefix plus six that replace the XXXXXX of the template shown in
    // the error text at the end.
    EXPECT_EQ(path.filename().string().size(), 4u + 6u) << path;
    struct stat by_path {};
    struct stat by_fd {};
    ASSERT_EQ(::lstat(folder.path().c_str(), &by_path), 0);
    ASSERT_EQ(::fstat(folder.fd(), &by_fd), 0);
    EXPECT_TRUE(S_ISDIR(by_path.st_mode));
    EXPECT_EQ(by_path.st_mode & 07777, 0700u);
    // Equal inodes show that the descriptor is open on the very directory found at path().
    EXPECT_EQ(by_fd.st_ino, by_path.st_ino);

    // A second one never gets the same name.
    auto other = platform::temp_folder::create(parent_.path(), "run-");
    ASSERT_TRUE(other.ok()) << other.error().text();
    EXPECT_NE(other.value().path(), folder.path());
}

TEST_F(TempFolder, FilesMadeThroughItsDescriptorLandInside) {
    auto made = platform::temp_folder::create(parent_.path() + "/", "copy-");
    ASSERT_TRUE(made.ok()) << made.error().text();
    // O_EXCL makes the open fail if the name already exists, so success means a new file was
    // created through the folder's descriptor.
    const int fd = ::openat(made.value().fd(), "Report.pdf", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::is_regular_file(made.value().path() + "/Report.pdf"));
}

TEST_F(TempFolder, EveryWayOutButKeepRemovesItWhole) {
    const struct {
        const char* name;
        bool keep;
        bool remove_first;
        bool moved;
        bool remains;
    } cases[] = {
        {"ends with its owner", false, false, false, false},
        {"removed early", false, true, false, false},
        {"moved to a new owner, gone with it", false, false, true, false},
        {"kept for whoever it was handed to", true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        {
            auto made = platform::temp_folder::create(parent_.path(), "run-");
            ASSERT_TRUE(made.ok()) << made.error().text();
            path = made.value().path();
            fill(path);
            // In the moved case made.value() is left moved-from and owner holds the folder; both
            // objects go out of scope at the closing brace.
            std::optional<platform::temp_folder> owner;
            if (c.moved)
                owner.emplace(std::move(made.value()));
            platform::temp_folder& folder = owner ? *owner : made.value();
            if (c.remove_first) {
                const auto removed = folder.remove();
                EXPECT_TRUE(removed.ok()) << removed.error().text();
                EXPECT_FALSE(fs::exists(path));
                EXPECT_TRUE(folder.path().empty());
            }
            if (c.keep)
                EXPECT_EQ(folder.keep(), path);
        }
        // Both objects are destroyed by now, so only the kept case should still find the folder on
        // disk.
        EXPECT_EQ(fs::exists(path), c.remains);
        EXPECT_TRUE(fs::exists(outside()));  // a link inside goes, never what it points to
    }
}

TEST_F(TempFolder, AMissingParentIsAnErrorNamingTheCall) {
    const std::string parent = parent_.path() + "/missing";
    auto made = platform::temp_folder::create(parent, "run-");
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code, ENOENT);
    EXPECT_EQ(made.error().call, "mkdtemp(" + parent + "/run-XXXXXX)");
    EXPECT_FALSE(fs::exists(parent));
}

}  // namespace
