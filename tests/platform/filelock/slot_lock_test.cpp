/*
 * Tests held_slot::wait_for, which hands out one of count numbered slots under a file-name prefix
 * and waits until one is free. A slot frees when its held_slot is destroyed or when the holding
 * process dies. A count of zero is an error. The tests check this with a second thread and with a
 * forked process that holds a slot.
 */
#include "platform/filelock/slot_lock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

class SlotLock : public ::testing::Test {
protected:
    // A failure to take a slot is recorded, but the value is still moved out and returned.
    platform::held_slot take(unsigned count) {
        auto slot = platform::held_slot::wait_for(prefix_, count, 10ms);
        EXPECT_TRUE(slot.ok()) << slot.error().text();
        return std::move(slot.value());
    }

    temp_folder folder_{"slot-lock"};
    const std::string prefix_ = folder_.path() + "/slot-";
};

TEST_F(SlotLock, AtMostCountHoldersAndTheNextWaitsForOneToGo) {
    std::optional<platform::held_slot> first = take(2);
    const platform::held_slot second = take(2);
    EXPECT_EQ((std::set<unsigned>{first->index(), second.index()}), (std::set<unsigned>{0, 1}));
    const unsigned freed = first->index();

    std::atomic<bool> taken{false};
    unsigned third_index = 99;
    std::thread third([&] {
        const platform::held_slot third_slot = take(2);
        third_index = third_slot.index();
        taken = true;
    });
    // The sleep gives the third thread time to take a slot if one were wrongly free; 300 ms is a
    // margin, not a guarantee.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(taken) << "a third holder while two hold";

    first.reset();
    third.join();
    EXPECT_TRUE(taken);
    // The waiting thread gets exactly the index that was released, and the first two holders had
    // indices 0 and 1, so slots are numbered from 0 up to count minus 1.
    EXPECT_EQ(third_index, freed);
}

TEST_F(SlotLock, AHolderThatDiesFreesItsSlot) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto slot = platform::held_slot::wait_for(prefix_, 1);
        if (!slot.ok())
            ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        for (;;)
            ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        const platform::held_slot slot = take(1);
        taken = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(taken);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    waiter.join();
    EXPECT_TRUE(taken);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(SlotLock, NoSlotsIsAnError) {
    EXPECT_FALSE(platform::held_slot::wait_for(prefix_, 0).ok());
}

}  // namespace
