#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/result/result.h"

namespace platform {

// The memory that the process `root` and every process it started (their
// children, and theirs) use together, in bytes: the sum of their
// proportional set sizes, so that a page shared by n of them counts 1/n
// for each and shared libraries count once. A process that ends while it
// is being read counts 0. Fails only when `root` itself cannot be read.
result<uint64_t> process_tree_memory(pid_t root);

}  // namespace platform
