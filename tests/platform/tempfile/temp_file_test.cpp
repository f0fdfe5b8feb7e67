/*
 * Tests a temporary file handle that creates a new file from a folder, prefix and suffix, and
 * deletes it on destruction or reset unless its path was released. The first test makes fifty
 * files and checks each name and permission, then moves one, releases one and deletes one early
 * before the scope ends. The second checks the error code when the folder is missing.
 */
#include "platform/tempfile/temp_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(TempFile, IsMadeExclusivelyAndRemovedOnEveryWayOut) {
    temp_folder folder("temp-file");
    const std::string dir = folder.path() + "/";
    std::set<std::string> paths;
    {
        std::vector<platform::temp_file> files;
        for (int i = 0; i < 50; ++i) {
            auto file = platform::temp_file::create(dir, "SS_", ".tmp");
            ASSERT_TRUE(file.ok()) << file.error().text();
            const std::string name = fs::path(file.value().path()).filename();
            EXPECT_EQ(name.size(), 3u + 8u + 4u) << name;
            // Searching from index 3, past the prefix, the first non-hex character must be at 11:
            // exactly eight upper-case hex digits, then the suffix.
            EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 3), 11u) << name;
            struct stat st {};
            ASSERT_EQ(::lstat(file.value().path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            paths.insert(file.value().path());
            files.push_back(std::move(file.value()));
        }
        platform::temp_file moved = std::move(files.front());
        // A moved-from handle keeps an empty path, so it owns nothing to delete.
        EXPECT_TRUE(files.front().path().empty());
        const std::string kept = files.back().release();
        EXPECT_TRUE(fs::exists(kept));
        // The destructor must cope with a file that is already gone.
        fs::remove(files[1].path());  // already gone: no complaint
    }
    EXPECT_EQ(paths.size(), 50u);
    // Of fifty files only the released one is left; the rest, including the one now held by moved,
    // were deleted when the scope ended.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // the released one

    // Built from a path, the handle takes over a file it did not create, and reset deletes it.
    platform::temp_file adopted(dir + "later.pdf");
    std::ofstream(adopted.path()) << "x";
    adopted.reset();
    EXPECT_FALSE(fs::exists(dir + "later.pdf"));
}

TEST(TempFile, CreationFailsInAFolderThatIsNotThere) {
    const auto file = platform::temp_file::create("/nonexistent-folder/", "SS_", ".tmp");
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().code, ENOENT);
}

}  // namespace
