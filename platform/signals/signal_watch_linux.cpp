/*
 * Turns the chosen signals into reads on a signalfd: open() blocks them and opens a non-blocking
 * descriptor for that set, wait() reads and polls, and the destructor puts the saved mask back
 * unless the block is kept.
 */
#include "platform/signals/signal_watch.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>

#include <cerrno>

namespace platform {

result<signal_watch> signal_watch::open(std::initializer_list<int> signals, on_end end) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals)
        sigaddset(&set, s);
    sigset_t old;
    // Blocked first, since a signal left unblocked is delivered the usual way and never reaches
    // the descriptor.
    if (int rc = ::pthread_sigmask(SIG_BLOCK, &set, &old))
        return sys_error{"pthread_sigmask", rc, {}};
    unique_fd fd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!fd.valid()) {
        sys_error error = last_error("signalfd");
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return error;
    }
    return signal_watch(std::move(fd), old, end);
}

signal_watch::~signal_watch() {
    if (fd_.valid() && end_ == on_end::restore_mask)  // valid: not moved from
        ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

result<std::optional<int>> signal_watch::wait(int timeout_ms) const {
    for (;;) {
        signalfd_siginfo info;
        // The descriptor is non-blocking, so a signal already pending returns at once and EAGAIN
        // means none; only then is poll used.
        const ssize_t n = ::read(fd_.get(), &info, sizeof info);
        if (n == static_cast<ssize_t>(sizeof info))
            return std::optional<int>(static_cast<int>(info.ssi_signo));
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return last_error("read(signalfd)");
        pollfd p{fd_.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, timeout_ms);
        if (ready < 0 && errno != EINTR)
            return last_error("poll(signalfd)");
        // A ready descriptor or an interrupted poll goes round to read again.
        if (ready == 0)
            return std::optional<int>();
    }
}

}  // namespace platform
