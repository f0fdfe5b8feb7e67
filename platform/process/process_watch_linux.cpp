/*
 * Waits on the child's pidfd in slices of at most limits.interval. After each slice an ended child
 * comes first, then the time limit, then a memory measurement, so a child that ends right at the
 * deadline still reports ended.
 */
#include "platform/process/process_watch.h"

#include <algorithm>
#include <vector>

#include "platform/poll/wait_readable.h"
#include "platform/process/process.h"
#include "platform/process/process_memory.h"

namespace platform {

result<watch_end> watch_process(pid_t pid, const watch_limits& limits) {
    auto ended = process_descriptor(pid);
    if (!ended.ok())
        return ended.error();
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    const std::vector<int> fds{ended.value().get()};
    std::vector<bool> ready;
    for (;;) {
        std::chrono::nanoseconds wait = limits.interval;
        if (limits.time.count() > 0)
            wait = std::clamp<std::chrono::nanoseconds>(start + limits.time - clock::now(), {}, wait);
        wait_readable(fds, wait, ready);
        if (ready[0])
            return watch_end::ended;
        if (limits.time.count() > 0 && clock::now() - start >= limits.time)
            return watch_end::over_time;
        if (limits.memory_bytes > 0) {
            const auto used = process_tree_memory(pid);
            if (used.ok() && used.value() > limits.memory_bytes)
                return watch_end::over_memory;
        }
    }
}

}  // namespace platform
