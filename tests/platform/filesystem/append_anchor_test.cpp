/*
 * Tests append_anchor. locate fixes where a log path leads once, and open then opens that place
 * for appending, creating the file if it is missing. The first table lists what is accepted and
 * the errno for each refusal: new files, linked folders and the user's own links are accepted,
 * while links and hard links sitting in a sticky shared folder, FIFOs, devices and folders are
 * refused. The second test changes the file system between opens of one anchor to show that the
 * folder is not resolved again and the final link is not followed anew. As root, a file of another
 * user in a shared folder is refused.
 */
#include "platform/filesystem/append_anchor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/fd/fd_io.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::append_anchor;

class AppendAnchor : public ::testing::Test {
protected:
    // Locates `path`, opens it and appends `text`; the error, if any.
    static std::optional<platform::sys_error> append(const std::string& path, const std::string& text) {
        const auto place = append_anchor::locate(path);
        if (!place.ok())
            return place.error();
        return append(place.value(), text);
    }
    static std::optional<platform::sys_error> append(const append_anchor& place, const std::string& text) {
        const auto file = place.open();
        if (!file.ok())
            return file.error();
        if (auto written = platform::write_all(file.value().get(), text, place.path()); !written.ok())
            return written.error();
        return std::nullopt;
    }

    temp_folder folder_{"append-anchor"};
    const std::string dir_ = folder_.path();
    // A shared folder, as /tmp is: anyone may write, the sticky bit keeps
    // names to their owners.
    const std::string shared_ = dir_ + "/shared";
};

TEST_F(AppendAnchor, OpensRegularFilesAndFollowsOnlyTheLinksTheUserMay) {
    std::filesystem::create_directory(shared_);
    ::chmod(shared_.c_str(), 01777);
    std::filesystem::create_directory(dir_ + "/real");
    std::filesystem::create_directory_symlink(dir_ + "/real", dir_ + "/linked-folder");
    std::ofstream(dir_ + "/target") << "old\n";
    std::filesystem::create_symlink(dir_ + "/target", dir_ + "/own-link");
    // A relative target resolves against the folder holding the link, so this reaches target just
    // as own-link does.
    std::filesystem::create_symlink("target", dir_ + "/relative-link");
    // Appending through this link creates not-yet, as the table below expects.
    std::filesystem::create_symlink(dir_ + "/not-yet", dir_ + "/dangling-link");
    // This test's own user makes both entries, yet they are refused because they sit in the sticky
    // shared folder.
    std::filesystem::create_symlink(dir_ + "/target", shared_ + "/planted-link");
    std::filesystem::create_hard_link(dir_ + "/target", shared_ + "/planted-hard-link");
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir_ + "/read-fifo").c_str(), 0600), 0);
    // With O_NONBLOCK this open does not wait for a writer. Because this reader exists, appending
    // to read-fifo gets as far as a non-regular file and fails with EINVAL. The FIFO with no
    // reader fails with ENXIO, which a non-blocking write open of a FIFO without a reader gives.
    const platform::unique_fd reader(::open((dir_ + "/read-fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.valid());
    const struct {
        const char* name;
        std::string path;
        std::optional<int> code;  // nothing: appended
        std::string where;        // the file that then holds "x\n"
    } cases[] = {
        {"a new file", dir_ + "/new.log", std::nullopt, dir_ + "/new.log"},
        {"through a linked folder", dir_ + "/linked-folder/log", std::nullopt, dir_ + "/real/log"},
        {"a new file in a shared folder", shared_ + "/mine.log", std::nullopt, shared_ + "/mine.log"},
        {"the user's own link", dir_ + "/own-link", std::nullopt, dir_ + "/target"},
        {"a relative link", dir_ + "/relative-link", std::nullopt, dir_ + "/target"},
        {"a link to a file not made yet", dir_ + "/dangling-link", std::nullopt, dir_ + "/not-yet"},
        {"a link planted in a shared folder", shared_ + "/planted-link", ELOOP, ""},
        {"a hard link planted in a shared folder", shared_ + "/planted-hard-link", EPERM, ""},
        {"a FIFO nobody reads", dir_ + "/fifo", ENXIO, ""},
        {"a FIFO someone reads", dir_ + "/read-fifo", EINVAL, ""},
        {"a device", "/dev/null", EINVAL, ""},
        {"a folder", dir_ + "/real", EISDIR, ""},
        {"a folder named by its slash", dir_ + "/real/", EISDIR, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading the earlier content first makes the check exactly that "x\n" was added to
        // whatever was there.
        const std::string before = c.where.empty() ? "" : read_whole_file(c.where);
        const auto error = append(c.path, "x\n");
        if (c.code) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, *c.code) << error->text();
        } else {
            ASSERT_FALSE(error) << error->text();
            EXPECT_EQ(read_whole_file(c.where), before + "x\n");
        }
    }
    // target gets two lines, one through own-link and one through relative-link; neither planted
    // link in the shared folder wrote to it.
    EXPECT_EQ(read_whole_file(dir_ + "/target"), "old\nx\nx\n") << "only the user's own links led here";
}

TEST_F(AppendAnchor, OpeningAgainNeitherResolvesThePathNorFollowsALinkAnew) {
    std::filesystem::create_directory(dir_ + "/a");
    std::filesystem::create_directory(dir_ + "/b");
    std::filesystem::create_symlink(dir_ + "/a", dir_ + "/logs");
    std::ofstream(dir_ + "/first") << "";
    std::filesystem::create_symlink(dir_ + "/first", dir_ + "/a/log");
    // The path goes through the logs folder link to a, and ends at the a/log link to first.
    const auto place = append_anchor::locate(dir_ + "/logs/log");
    ASSERT_TRUE(place.ok()) << place.error().text();
    ASSERT_FALSE(append(place.value(), "1\n"));

    const struct {
        const char* name;
        std::function<void()> change;
        std::optional<int> code;
        std::string where;  // what then holds the next line
    } cases[] = {
        {"the file removed: made again where it was", [&] { std::filesystem::remove(dir_ + "/first"); }, std::nullopt,
         dir_ + "/first"},
        {"the folder link moved on: the same folder",
         [&] {
             // logs now points at b, but the next line still goes to first; b/log is checked at
             // the end to stay absent, so the folder was fixed when locate ran.
             std::filesystem::remove(dir_ + "/logs");
             std::filesystem::create_symlink(dir_ + "/b", dir_ + "/logs");
         },
         std::nullopt, dir_ + "/first"},
        {"the final link moved on: the same file",
         [&] {
             // a/log now points at other, but the line still goes to first, so open does not
             // resolve the final link again; other is checked at the end never to exist.
             std::filesystem::remove(dir_ + "/a/log");
             std::filesystem::create_symlink(dir_ + "/other", dir_ + "/a/log");
         },
         std::nullopt, dir_ + "/first"},
        {"the file itself swapped for a link: refused",
         [&] {
             // first itself is now a link, and opening it fails with ELOOP instead of following
             // it.
             std::filesystem::remove(dir_ + "/first");
             std::filesystem::create_symlink(dir_ + "/other", dir_ + "/first");
         },
         ELOOP, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run in order on the state left by the one before: the first case recreates
        // first, and the last one replaces it with a link.
        c.change();
        const std::string before = c.where.empty() ? "" : read_whole_file(c.where);
        const auto error = append(place.value(), "y\n");
        if (c.code) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, *c.code);
        } else {
            ASSERT_FALSE(error) << error->text();
            EXPECT_EQ(read_whole_file(c.where), before + "y\n");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/other"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/b/log"));
}

TEST_F(AppendAnchor, AnotherUsersFileInASharedFolderIsRefused) {
    // Giving a file to another uid needs root, so other users skip the test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    std::filesystem::create_directory(shared_);
    ::chmod(shared_.c_str(), 01777);
    const std::string planted = shared_ + "/trace.log";
    std::ofstream(planted) << "";
    ::chmod(planted.c_str(), 0666);
    // The file can be written by anyone (0666) yet is still refused with EPERM, so permission bits
    // alone do not decide.
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    const auto error = append(planted, "secret\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, EPERM);
    // The file stays empty, so nothing was written before the refusal.
    EXPECT_EQ(read_whole_file(planted), "");
}

}  // namespace
