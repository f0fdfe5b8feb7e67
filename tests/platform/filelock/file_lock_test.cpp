#include "platform/filelock/file_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "tests/support/temp_folder.h"

namespace {

class FileLock : public ::testing::Test {
protected:
    temp_folder folder_{"file-lock"};
    const std::string path_ = folder_.path() + "/lock";
};

TEST_F(FileLock, AProbeSeesTheHolderUntilItEndsAndTheFileGoesWithIt) {
    std::optional<platform::held_file_lock> holder;
    {
        auto lock = platform::held_file_lock::acquire(path_);
        ASSERT_TRUE(lock.ok()) << lock.error().text();
        holder.emplace(std::move(lock.value()));
    }
    auto probe = platform::file_lock_probe::open(path_);
    ASSERT_TRUE(probe.ok()) << probe.error().text();
    EXPECT_TRUE(probe.value().held_by_other());
    EXPECT_TRUE(probe.value().held_by_other()) << "testing changes nothing";

    const auto second = platform::held_file_lock::acquire(path_);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, EWOULDBLOCK);

    holder.reset();
    EXPECT_FALSE(probe.value().held_by_other());
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(FileLock, AProbeOfAFreeLockLeavesItFree) {
    EXPECT_EQ(platform::file_lock_probe::open(path_).error().code, ENOENT) << "no file: the owner has gone";

    FILE* left = std::fopen(path_.c_str(), "w");  // a lock file a killed owner left
    ASSERT_NE(left, nullptr);
    std::fclose(left);
    auto probe = platform::file_lock_probe::open(path_);
    ASSERT_TRUE(probe.ok());
    EXPECT_FALSE(probe.value().held_by_other());
    EXPECT_TRUE(platform::held_file_lock::acquire(path_).ok()) << "the probe let go of the lock";
}

}  // namespace
