/*
 * Tests read_file_beneath, which reads a file named relative to a folder and refuses with EXDEV
 * any path or link that leaves the folder, even one that comes back in. Leading slashes are
 * treated as relative, and "/" names the folder itself. A missing file gives ENOENT, a folder
 * EISDIR and a FIFO EINVAL. Content is returned byte for byte, embedded zero bytes included.
 */
#include "platform/filesystem/file_beneath.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

void write_file(const std::string& path, const std::string& content) {
    // Binary mode and the string's own length keep the embedded zero byte in the file.
    std::ofstream(path, std::ios::binary) << content;
}

TEST(FileBeneath, ReadsOnlyRegularFilesInsideTheFolder) {
    temp_folder top("file-beneath");
    const std::string folder = top.path() + "/www";
    std::filesystem::create_directories(folder + "/sub");
    // The length 3 is needed because a C string "a\0b" would end at the zero byte.
    write_file(folder + "/a.txt", std::string("a\0b", 3));
    write_file(folder + "/sub/b.txt", "b");
    write_file(top.path() + "/outside.txt", "secret");
    std::filesystem::create_symlink("sub/b.txt", folder + "/inside-link");
    std::filesystem::create_symlink("../outside.txt", folder + "/relative-link");
    std::filesystem::create_symlink(top.path() + "/outside.txt", folder + "/absolute-link");
    // up-link goes from sub back to www and stays inside, so it is read. round-trip climbs above
    // www before coming back, and that is refused.
    std::filesystem::create_symlink("../a.txt", folder + "/sub/up-link");
    std::filesystem::create_symlink("../../www/a.txt", folder + "/sub/round-trip");
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);

    const struct {
        const char* name;
        const char* relative;
        int error;  // 0: read, with this content
        std::string content;
    } cases[] = {
        {"a file, bytes kept", "a.txt", 0, std::string("a\0b", 3)},
        {"leading slashes", "//sub/b.txt", 0, "b"},
        {"a link that stays inside", "inside-link", 0, "b"},
        {"a link up that stays inside", "sub/up-link", 0, std::string("a\0b", 3)},
        {"a link that leaves, even to come back", "sub/round-trip", EXDEV, ""},
        {"missing", "missing.txt", ENOENT, ""},
        {"parent folder", "../outside.txt", EXDEV, ""},
        {"relative link out", "relative-link", EXDEV, ""},
        {"absolute link out", "absolute-link", EXDEV, ""},
        {"a folder", "sub", EISDIR, ""},
        {"the folder itself", "/", EISDIR, ""},
        {"a FIFO is refused without waiting for a writer", "fifo", EINVAL, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads afresh from the same folder, and none of them changes it.
        const auto read = platform::read_file_beneath(folder, c.relative);
        if (c.error == 0) {
            ASSERT_TRUE(read.ok()) << read.error().text();
            EXPECT_EQ(read.value(), c.content);
        } else {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().code, c.error) << read.error().text();
        }
    }
}

}  // namespace
