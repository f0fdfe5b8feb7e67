/*
 * Tests a watcher that blocks the given signals in the calling thread, hands each one back from
 * wait as its signal number, and on destruction either restores the earlier mask or leaves the
 * signals blocked, as open was told. The first test waits on an empty watch, then raises a signal
 * and waits for it. The second opens and destroys watches in turn and reads the thread's mask
 * around each.
 */
#include "platform/signals/signal_watch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <optional>
#include <thread>

namespace {

TEST(SignalWatch, DeliversWatchedSignalsAsEvents) {
    auto watch = platform::signal_watch::open({SIGINT, SIGHUP});
    ASSERT_TRUE(watch.ok()) << watch.error().text();

    // With nothing pending, a wait with argument 0 still succeeds but carries no number.
    const auto nothing = watch.value().wait(0);
    ASSERT_TRUE(nothing.ok());
    EXPECT_FALSE(nothing.value().has_value());

    // A signal sent to the process from another thread is not lost while
    // nobody waits, and comes out as its number.
    std::thread sender([] { ::kill(::getpid(), SIGHUP); });
    // Joining first makes sure the signal is already pending before wait is called.
    sender.join();
    const auto got = watch.value().wait(5000);
    ASSERT_TRUE(got.ok()) << got.error().text();
    ASSERT_TRUE(got.value().has_value());
    EXPECT_EQ(*got.value(), SIGHUP);
}

bool blocked(int signal) {
    sigset_t now;
    // SIG_BLOCK with a null new set changes nothing and only copies the current mask into now.
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, signal);
}

TEST(SignalWatch, LeavesTheMaskAsItsOpenerAskedWhenDestroyed) {
    using on_end = platform::signal_watch::on_end;
    const struct {
        const char* name;
        std::optional<on_end> end;  // none: the default
        bool blocked_after;
    } cases[] = {
        {"restored by default", std::nullopt, false},
        {"restored when asked", on_end::restore_mask, false},
        {"kept blocked when asked", on_end::keep_blocked, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto watch =
                c.end ? platform::signal_watch::open({SIGUSR1}, *c.end) : platform::signal_watch::open({SIGUSR1});
            ASSERT_TRUE(watch.ok()) << watch.error().text();
            EXPECT_TRUE(blocked(SIGUSR1));
        }
        EXPECT_EQ(blocked(SIGUSR1), c.blocked_after);
        // Unblocking puts every case back to the same start; otherwise a restoring watch in the
        // next case would bring back this case's blocked state, and its last check would fail.
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
    }
}

}  // namespace
