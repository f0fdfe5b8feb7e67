#include "platform/poll/wait_readable.h"

#include <poll.h>

namespace platform {

void wait_readable(const std::vector<int>& fds, std::chrono::nanoseconds timeout, std::vector<bool>& ready) {
    // Made per call: a buffer kept per thread would be gone for a wait made
    // while the program's statics are destroyed at exit.
    std::vector<pollfd> polled;
    polled.reserve(fds.size());
    for (int fd : fds)
        polled.push_back({fd, POLLIN, 0});
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec wait{static_cast<time_t>(seconds.count()), static_cast<long>((timeout - seconds).count())};
    const bool any = ::ppoll(polled.data(), polled.size(), &wait, nullptr) > 0;
    ready.assign(fds.size(), false);
    for (std::size_t i = 0; any && i < fds.size(); ++i)
        ready[i] = polled[i].revents != 0;
}

}  // namespace platform
