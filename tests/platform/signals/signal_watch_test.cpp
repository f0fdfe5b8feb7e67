#include "platform/signals/signal_watch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <thread>

namespace {

TEST(SignalWatch, DeliversWatchedSignalsAsEvents) {
    auto watch = platform::signal_watch::open({SIGINT, SIGHUP});
    ASSERT_TRUE(watch.ok()) << watch.error().text();

    const auto nothing = watch.value().wait(0);
    ASSERT_TRUE(nothing.ok());
    EXPECT_FALSE(nothing.value().has_value());

    // A signal sent to the process from another thread is not lost while
    // nobody waits, and comes out as its number.
    std::thread sender([] { ::kill(::getpid(), SIGHUP); });
    sender.join();
    const auto got = watch.value().wait(5000);
    ASSERT_TRUE(got.ok()) << got.error().text();
    ASSERT_TRUE(got.value().has_value());
    EXPECT_EQ(*got.value(), SIGHUP);
}

TEST(SignalWatch, RestoresTheMaskWhenDestroyed) {
    {
        auto watch = platform::signal_watch::open({SIGUSR1});
        ASSERT_TRUE(watch.ok());
        sigset_t now;
        pthread_sigmask(SIG_BLOCK, nullptr, &now);
        EXPECT_TRUE(sigismember(&now, SIGUSR1));
    }
    sigset_t after;
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    EXPECT_FALSE(sigismember(&after, SIGUSR1));
}

}  // namespace
