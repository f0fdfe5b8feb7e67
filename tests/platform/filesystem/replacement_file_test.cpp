/*
 * Tests copy_file_over and replacement_file. copy_file_over writes the new content into a
 * temporary file in the target's folder, which its error text shows is made with mkstemp. It keeps
 * an existing target's permission bits and gives a new target 0666 less the umask. A failed copy
 * leaves the target unchanged and no temporary behind. replacement_file::create opens such a
 * temporary; only commit puts it in place, and with existing_target::keep commit fails with EEXIST
 * if anything, even a dangling link, is at the target by then.
 */
#include "platform/filesystem/replacement_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"

namespace {

// The names are sorted so that comparing with an expected list does not depend on directory order.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    // The struct is zero-initialized, so a failed stat gives mode 0. The mask keeps the permission
    // bits together with setuid, setgid and sticky.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(CopyFileOver, ReplacesWholeAndKeepsTheTargetsPermissions) {
    ::umask(027);
    temp_folder dir("copy");
    const std::string source = dir.path() + "/source.pdf";
    std::ofstream(source) << "new content";
    ::chmod(source.c_str(), 0444);  // a read-only source (a DMS cache copy) copies fine

    const struct {
        const char* name;
        const char* existing;  // nullptr: no target yet
        mode_t existing_mode;
        mode_t expected_mode;
    } cases[] = {
        {"new target: 0666 less the umask", nullptr, 0, 0640},
        {"read-only target is replaced, keeping its mode", "old", 0444, 0444},
        {"private target keeps its mode", "old content that is longer", 0600, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir.path() + "/target.pdf";
        // Each case starts from its own target. The old contents are shorter and longer than the
        // new one, so an exact match shows the target was not just overwritten in place with a
        // tail left over.
        std::filesystem::remove(target);
        if (c.existing) {
            std::ofstream(target) << c.existing;
            ::chmod(target.c_str(), c.existing_mode);
        }
        auto copied = platform::copy_file_over(source, target);
        ASSERT_TRUE(copied.ok()) << copied.error().text();
        EXPECT_EQ(read_whole_file(target), "new content");
        EXPECT_EQ(mode_of(target), c.expected_mode);
        // Only the source and the target remain, so no temporary file is left behind.
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"source.pdf", "target.pdf"}));
    }
}

TEST(CopyFileOver, AFailedCopyLeavesTheTargetAsItWas) {
    temp_folder dir("copy");
    const std::string target = dir.path() + "/target.pdf";
    std::ofstream(target) << "kept";

    auto missing = platform::copy_file_over(dir.path() + "/none.pdf", target);
    ASSERT_FALSE(missing.ok());
    // The error text has the form call(path): system message.
    EXPECT_EQ(missing.error().text(), "open(" + dir.path() + "/none.pdf): No such file or directory");
    auto folder = platform::copy_file_over(dir.path(), target);  // a folder cannot be read as a file
    EXPECT_FALSE(folder.ok());
    auto no_folder = platform::copy_file_over(target, dir.path() + "/none/target.pdf");
    ASSERT_FALSE(no_folder.ok());
    // The target's folder does not exist, so the temporary cannot be made, and the error names
    // mkstemp.
    EXPECT_NE(no_folder.error().text().find("mkstemp("), std::string::npos);

    EXPECT_EQ(read_whole_file(target), "kept");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target.pdf"});
}

TEST(ReplacementFile, WithoutCommitNothingChanges) {
    temp_folder dir("copy");
    const std::string target = dir.path() + "/target.pdf";
    std::ofstream(target) << "kept";
    {
        auto file = platform::replacement_file::create(target);
        ASSERT_TRUE(file.ok());
        ASSERT_EQ(::write(file.value().fd(), "x", 1), 1);
        // While the object lives, its temporary sits beside the target; after the object is
        // destroyed without a commit, only the target remains.
        EXPECT_EQ(names_in(dir.path()).size(), 2u);
    }
    EXPECT_EQ(read_whole_file(target), "kept");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target.pdf"});
}

// Keeping an existing target holds for whatever is there when commit
// comes, even a file made after the new one was begun, and a link.
TEST(ReplacementFile, KeepingCommitsOnlyWhereNoFileIs) {
    temp_folder dir("copy");
    const std::string target = dir.path() + "/target.pdf";
    const struct {
        const char* name;
        void (*make_target)(const std::string& target);
        bool committed;
    } cases[] = {
        {"no file there", [](const std::string&) {}, true},
        {"a file made meanwhile", [](const std::string& t) { std::ofstream(t) << "kept"; }, false},
        {"a link to nowhere", [](const std::string& t) { std::filesystem::create_symlink("none", t); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(target);
        auto file = platform::replacement_file::create(target);
        ASSERT_TRUE(file.ok());
        ASSERT_EQ(::write(file.value().fd(), "new", 3), 3);
        // The target appears after create and before commit, so keep is judged when commit runs.
        c.make_target(target);
        const auto committed = file.value().commit(platform::replacement_file::existing_target::keep);
        ASSERT_EQ(committed.ok(), c.committed);
        if (c.committed) {
            EXPECT_EQ(read_whole_file(target), "new");
        } else {
            EXPECT_EQ(committed.error().code, EEXIST);
            EXPECT_NE(read_whole_file(target), "new");
        }
    }
    // Each uncommitted replacement_file is destroyed at the end of its iteration, so the only name
    // left is target.pdf, which in the last case is the dangling link.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target.pdf"});
}

}  // namespace
