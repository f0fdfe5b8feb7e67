#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "platform/poll/wait_readable.h"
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
    const std::vector<int> fds{fd.value().get()};
    std::vector<bool> ready;
    for (;;) {
        wait_readable(fds, std::max(deadline - clock::now(), clock::duration::zero()), ready);
        if (ready[0])
            return true;
        if (clock::now() >= deadline)
            return false;  // otherwise a signal cut the wait short
    }
}

result<void> let_go_of_starter() {
    if (::close_range(3, ~0U, 0) < 0)
        return last_error("close_range(3)");
    if (::chdir("/") < 0)
        return last_error("chdir(/)");
    return {};
}

}  // namespace platform
