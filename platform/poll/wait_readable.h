#pragma once

#include <chrono>
#include <vector>

namespace platform {

// Waits up to `timeout` (0: not at all) until any of `fds` is readable or
// its peer has hung up, with nanosecond precision. Afterwards ready[i] says
// whether fds[i] is; all are false when the time ran out or a signal cut
// the wait short. `ready` is reused so that a hot loop allocates nothing.
void wait_readable(const std::vector<int>& fds, std::chrono::nanoseconds timeout, std::vector<bool>& ready);

}  // namespace platform
