/*
 * Tests process_tree_memory, which totals the memory of a process and its descendants, and
 * watch_process, which reports whether a process ended, went over its memory limit or ran past its
 * time, whichever came first. memory_children runs the memory_child helper as the leader of a new
 * process group. Its destructor can then kill the whole tree and collect the leader. Memory is
 * polled because the children need time to fork and fill their blocks.
 */
#include "platform/process/process_watch.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process/process.h"
#include "platform/process/process_memory.h"

namespace {

using namespace std::chrono_literals;

// Bytes in one MiB.
constexpr uint64_t mib = 1 << 20;

// A memory_child run in a group of its own, killed with everything it
// started when the test is done with it.
class memory_children {
public:
    memory_children(int mib_each, int children) {
        auto pid = platform::spawn({MEMORY_CHILD_PATH, std::to_string(mib_each), std::to_string(children)},
                                   platform::spawn_options{.new_process_group = true});
        EXPECT_TRUE(pid.ok()) << pid.error().text();
        // On a failed spawn pid_ stays -1, so the destructor kills and waits for nothing.
        pid_ = pid.ok() ? pid.value() : -1;
    }
    ~memory_children() {
        // The group is killed before waiting, because the helper pauses forever and wait_for_exit
        // would otherwise never return.
        if (pid_ > 0) {
            (void)platform::kill_process_group(pid_);
            (void)platform::wait_for_exit(pid_);
        }
    }
    pid_t pid() const { return pid_; }

    // The tree's memory once it has reached `at_least`, or what it was
    // after ten seconds.
    uint64_t memory_once(uint64_t at_least) const {
        uint64_t used = 0;
        // At most 1000 rounds of 10 ms, about ten seconds; a failed measurement counts as 0 and
        // polling goes on.
        for (int i = 0; i < 1000 && used < at_least; ++i) {
            std::this_thread::sleep_for(10ms);
            const auto measured = platform::process_tree_memory(pid_);
            used = measured.ok() ? measured.value() : 0;
        }
        return used;
    }

private:
    pid_t pid_ = -1;
};

TEST(ProcessMemory, CountsTheChildrenTooAndEachPageOnce) {
    const memory_children alone(40, 0);
    const memory_children family(40, 2);

    // One process filling 40 MiB must show at least 40 MiB and, with the small program on top,
    // under 60.
    const uint64_t one = alone.memory_once(40 * mib);
    EXPECT_GE(one, 40 * mib);
    EXPECT_LT(one, 60 * mib) << "the program itself is small";
    // The leader and its two forks each fill 40 MiB, so at least 3 × 40 = 120 MiB shows that the
    // children are counted.
    EXPECT_GE(family.memory_once(120 * mib), 120 * mib);
}

TEST(ProcessMemory, AProcessThatIsGoneIsAnError) {
    auto pid = platform::spawn({"/bin/true"});
    ASSERT_TRUE(pid.ok());
    ASSERT_TRUE(platform::wait_for_exit(pid.value()).ok());
    EXPECT_FALSE(platform::process_tree_memory(pid.value()).ok());
}

TEST(ProcessWatch, TellsWhichCameFirstTheEndTheMemoryOrTheTime) {
    const struct {
        const char* name;
        int mib_each;  // 0: a program that ends at once
        int children;
        platform::watch_limits limits;
        // The end watch_process must report for this row.
        platform::watch_end end;
    } cases[] = {
        {"ends within its limits", 0, 0, {.memory_bytes = 100 * mib, .time = 20s}, platform::watch_end::ended},
        {"runs past its time", 1, 0, {.memory_bytes = 100 * mib, .time = 300ms}, platform::watch_end::over_time},
        {"parent and children together over the memory",
         30,
         2,
         {.memory_bytes = 70 * mib, .time = 20s},
         platform::watch_end::over_memory},
        {"the same family within a larger limit",
         30,
         2,
         {.memory_bytes = 200 * mib, .time = 1500ms},
         platform::watch_end::over_time},
        {"no limits but the time", 30, 0, {.memory_bytes = 0, .time = 500ms}, platform::watch_end::over_time},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mib_each == 0) {
            auto pid = platform::spawn({"/bin/true"});
            ASSERT_TRUE(pid.ok());
            const auto end = platform::watch_process(pid.value(), c.limits);
            ASSERT_TRUE(end.ok()) << end.error().text();
            EXPECT_EQ(end.value(), c.end);
            // watch_process does not collect the child, so wait_for_exit can still fetch its
            // status of 0.
            EXPECT_EQ(platform::wait_for_exit(pid.value()).value(), 0) << "the watch leaves the child to collect";
            continue;
        }
        // running is destroyed at the end of each iteration, which kills its group before the next
        // row starts.
        const memory_children running(c.mib_each, c.children);
        const auto end = platform::watch_process(running.pid(), c.limits);
        ASSERT_TRUE(end.ok()) << end.error().text();
        EXPECT_EQ(end.value(), c.end);
    }
}

}  // namespace
