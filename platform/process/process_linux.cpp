#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/process/process.h"

namespace platform {

result<unique_fd> process_descriptor(pid_t pid) {
    // A pidfd refers to this very process even after its pid is reused, and
    // becomes readable once it has ended, collected or not.
    // Through syscall(): glibc 2.36's <sys/pidfd.h> lacks extern "C", so its
    // declaration does not link from C++.
    unique_fd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!fd.valid())
        return last_error("pidfd_open(" + std::to_string(pid) + ")");
    return fd;
}

result<bool> wait_until_ended(pid_t pid, std::chrono::milliseconds limit) {
    auto fd = process_descriptor(pid);
    if (!fd.ok())
        return fd.error();
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
        pollfd entry{fd.value().get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX)));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return last_error("poll(pidfd " + std::to_string(pid) + ")");
    }
}

}  // namespace platform
