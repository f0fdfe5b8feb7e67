#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>

#include "platform/result/result.h"

namespace platform {

// What ended a watch: the process, or one of the limits.
enum class watch_end {
    ended,        // the process ended within the limits
    over_memory,  // it and its descendants used more than the memory limit
    over_time,    // it ran longer than the time limit
};

struct watch_limits {
    uint64_t memory_bytes = 0;                // 0: no limit
    std::chrono::milliseconds time{0};        // 0: no limit
    std::chrono::milliseconds interval{100};  // how often the memory is measured
};

// Waits for the child `pid` to end while the memory that it and every
// process it started use together (process_tree_memory) stays within
// `limits.memory_bytes` and its time within `limits.time`. Neither kills
// nor collects the child: the caller ends what is left (the child's process
// group, or a sandbox that ends with its starter) and then collects it.
result<watch_end> watch_process(pid_t pid, const watch_limits& limits);

}  // namespace platform
