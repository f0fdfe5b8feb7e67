/*
 * Runs win_fg with a start function and a stop function. It checks that each console signal
 * (SIGINT, SIGQUIT, SIGHUP, SIGTERM) reaches the stop function while the start function is still
 * running on the calling thread, and that an exception thrown by the start function propagates out
 * of run().
 */
#include "Common/ZeltGwySrv/ZeltGateWay/service/win_fg.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

TEST(WinFg, EveryConsoleSignalStopsTheForegroundRun) {
    const struct {
        const char* name;
        int signal;
    } cases[] = {
        {"Ctrl+C", SIGINT},
        {"Ctrl+Break", SIGQUIT},
        {"terminal closed", SIGHUP},
        {"shutdown", SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::condition_variable changed;
        bool stopped = false;
        bool started = false;
        win_fg service(
            u"ZeltGateWay",
            [&] {  // on this thread, after the handler is installed
                started = true;
                ::kill(::getpid(), c.signal);
                std::unique_lock lock(mutex);
                // Bounded at 30 s, so a signal that never reaches the stop function fails the
                // checks instead of hanging.
                changed.wait_for(lock, std::chrono::seconds(30), [&] { return stopped; });
            },
            [&] {  // on the console handler's thread
                std::lock_guard lock(mutex);
                stopped = true;
                changed.notify_all();
            });
        EXPECT_TRUE(service.run());
        EXPECT_TRUE(started);
        EXPECT_TRUE(stopped);
    }
}

TEST(WinFg, AnErrorOfTheStartFunctionReachesTheCaller) {
    win_fg service(
        u"ZeltGateWay", [] { throw std::runtime_error("port 9090 is in use"); }, [] {});
    EXPECT_THROW(service.run(), std::runtime_error);
}

}  // namespace
