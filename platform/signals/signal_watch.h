#pragma once

#include <signal.h>

#include <initializer_list>
#include <optional>
#include <utility>

#include "platform/fd/unique_fd.h"
#include "platform/result/result.h"

namespace platform {

// Receives chosen signals as readable events on a descriptor (signalfd)
// instead of in a signal handler, so they can be handled by ordinary code
// on a thread of our own or inside a poll loop.
//
// open() blocks the signals in the calling thread. Threads started after
// that inherit the mask, so create the watch in main() before any thread.
// Destroying the watch restores the mask the caller had, unless it was
// opened to keep the signals blocked.
class signal_watch {
public:
    enum class on_end {
        restore_mask,
        // For a program that ends with the watch: a signal still pending
        // when it goes would otherwise end the process instead of its own
        // exit code, or reach threads that rely on the block.
        keep_blocked,
    };

    static result<signal_watch> open(std::initializer_list<int> signals, on_end end = on_end::restore_mask);

    signal_watch(signal_watch&&) noexcept = default;
    signal_watch& operator=(signal_watch&&) = delete;
    signal_watch(const signal_watch&) = delete;
    ~signal_watch();

    // Readable when a watched signal is pending; for poll().
    int fd() const { return fd_.get(); }

    // Waits up to `timeout_ms` (-1: for ever) and returns the number of the
    // signal that came, or nothing when the time ran out.
    result<std::optional<int>> wait(int timeout_ms) const;

private:
    signal_watch(unique_fd fd, const sigset_t& old_mask, on_end end)
        : fd_(std::move(fd)), old_mask_(old_mask), end_(end) {}

    unique_fd fd_;
    sigset_t old_mask_{};  // the caller's mask, put back by the destructor
    on_end end_;
};

}  // namespace platform
