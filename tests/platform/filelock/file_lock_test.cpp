/*
 * Tests held_file_lock, an exclusive lock tied to a lock file, and file_lock_probe, which reports
 * whether another holder has the lock without taking it. Releasing a holder removes the lock file.
 * A missing file makes the probe fail with ENOENT, and a leftover file with no holder counts as
 * free. The last test has several threads take and release the lock at the same time and records
 * the most holders ever seen at once.
 */
#include "platform/filelock/file_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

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
        // The lock is moved into an optional that lives outside the block, so the result object
        // can go out of scope while reset() later decides when the lock is released.
        holder.emplace(std::move(lock.value()));
    }
    auto probe = platform::file_lock_probe::open(path_);
    ASSERT_TRUE(probe.ok()) << probe.error().text();
    EXPECT_TRUE(probe.value().held_by_other());
    EXPECT_TRUE(probe.value().held_by_other()) << "testing changes nothing";

    // A second acquire in the same process fails at once with EWOULDBLOCK, so acquire does not
    // wait and the lock is exclusive even within one process.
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

TEST_F(FileLock, TakenAndLeftByManyAtOnceItNeverHasTwoHolders) {
    // A taker that opened the file just before its holder removed it and
    // let go must not count as a holder beside the next one to create it.
    constexpr int takers = 8;
    constexpr int turns = 2000;
    std::atomic<int> holding{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < takers; ++t)
        threads.emplace_back([&] {
            // taken advances only after a success, so each thread makes exactly 2000 acquisitions
            // however many failed tries that takes.
            for (int taken = 0; taken < turns;) {
                auto lock = platform::held_file_lock::acquire(path_);
                if (!lock.ok())
                    continue;  // held by another: again
                // The compare-exchange loop raises most to the highest count of holding ever seen,
                // so any overlap of two holders leaves most at 2 or more.
                const int now = ++holding;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // The count drops while lock is still held, because lock is released only at the
                // end of the iteration, so a real overlap cannot be missed.
                --holding;
                ++taken;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(most.load(), 1);
}

}  // namespace
