#include "Common/ZeltGwySrv/ZeltGateWay/service/win_service.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/gateway/harness/notify_socket.h"
#include "tests/support/temp_folder.h"

namespace {

// A notify socket named in NOTIFY_SOCKET, as systemd sets it, and a record
// of what happened in which order.
class NotifySocket : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(notify_.bound());
        ::setenv("NOTIFY_SOCKET", notify_.path().c_str(), 1);
    }

    void TearDown() override { ::unsetenv("NOTIFY_SOCKET"); }

    std::string next_report() { return notify_.next_report(); }
    std::vector<std::string> pending_reports() { return notify_.pending_reports(); }

    // The start function's wait for the stop function (30 s at most).
    void wait_for_stop() {
        std::unique_lock lock(mutex_);
        stopped_.wait_for(lock, std::chrono::seconds(30), [&] { return stop_called_; });
    }

    void note_stop() {
        std::lock_guard lock(mutex_);
        stop_called_ = true;
        stopped_.notify_all();
    }

    void record(std::string what) {
        std::lock_guard lock(mutex_);
        sequence_.push_back(std::move(what));
    }

    temp_folder folder_{"notify"};
    notify_socket notify_{folder_.path() + "/notify"};
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_called_ = false;
    std::vector<std::string> sequence_;
};

// `report` with its check point number as "N", for tests that may not run
// first in their process (the counter is process-wide).
std::string any_check_point(std::string report) {
    const std::string mark = "(check point ";
    const size_t at = report.find(mark);
    if (at != std::string::npos)
        report.replace(at + mark.size(), report.find(')', at) - at - mark.size(), "N");
    return report;
}

constexpr char start_pending_1[] = "STATUS=Start pending (check point 1)";
constexpr char running[] = "READY=1\nSTATUS=Running";
constexpr char stop_pending_2[] = "STOPPING=1\nSTATUS=Stop pending (check point 2)";
constexpr char stopped[] = "STATUS=Stopped";

TEST_F(NotifySocket, RunsUntilTheStopControlAndReportsEachStepInOrder) {
    int stop_calls = 0;
    win_service service(
        u"ZeltGateWay",
        [&] {  // on the worker thread
            record(next_report());
            record(next_report());
            ::kill(::getpid(), SIGTERM);  // what systemctl stop sends
            wait_for_stop();
            for (auto& report : pending_reports())
                record(report);
            record("start returns");
        },
        [&] {  // on the dispatcher's thread, inside the stop sequence
            ++stop_calls;
            for (auto& report : pending_reports())
                record(report);
            record("stop function");
            note_stop();
        });

    EXPECT_TRUE(service.run());
    record(next_report());
    EXPECT_EQ(sequence_, (std::vector<std::string>{start_pending_1, running, stop_pending_2, "stop function",
                                                   "start returns", stopped}));
    EXPECT_EQ(service.exit_code(), 0u);

    // A second stop takes the next check point, calls the stop function,
    // finds no worker to join and reports stopped again.
    sequence_.clear();
    service.stop();
    record(next_report());
    EXPECT_EQ(stop_calls, 2);
    EXPECT_EQ(sequence_,
              (std::vector<std::string>{"STOPPING=1\nSTATUS=Stop pending (check point 3)", "stop function", stopped}));
}

TEST_F(NotifySocket, AStopControlThatCameBeforeTheStartIsCarriedOutAfterIt) {
    // Pending before the dispatcher runs, as when systemctl stop follows
    // systemctl start at once.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, nullptr), 0);
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    win_service service(
        u"ZeltGateWay", [&] { wait_for_stop(); }, [&] { note_stop(); });

    EXPECT_TRUE(service.run());
    std::vector<std::string> reports;
    for (int i = 0; i < 4; ++i)
        reports.push_back(any_check_point(next_report()));
    EXPECT_EQ(reports, (std::vector<std::string>{"STATUS=Start pending (check point N)", running,
                                                 "STOPPING=1\nSTATUS=Stop pending (check point N)", stopped}));
}

TEST_F(NotifySocket, ConsoleEventStopsTheServiceLikeTheStopControl) {
    win_service service(
        u"ZeltGateWay",
        [&] {
            record(next_report());
            record(next_report());
            ::kill(::getpid(), SIGHUP);
            wait_for_stop();
        },
        [&] { note_stop(); });

    EXPECT_TRUE(service.run());
    record(next_report());
    record(next_report());
    for (std::string& report : sequence_)
        report = any_check_point(report);
    EXPECT_EQ(sequence_, (std::vector<std::string>{"STATUS=Start pending (check point N)", running,
                                                   "STOPPING=1\nSTATUS=Stop pending (check point N)", stopped}));
}

TEST_F(NotifySocket, WorkThatCannotStartEndsTheServiceWithAnErrorCode) {
    win_service service(
        u"ZeltGateWay", [] { throw std::runtime_error("port 9090 is in use"); }, [] {});

    EXPECT_TRUE(service.run());
    EXPECT_EQ(any_check_point(next_report()), "STATUS=Start pending (check point N)");
    EXPECT_EQ(next_report(), running);
    EXPECT_EQ(next_report(), "STATUS=Stopped (exit code 1064)");
    EXPECT_EQ(service.exit_code(), 1064u);
}

TEST_F(NotifySocket, ASignalStillPendingAfterTheStopDoesNotEndTheProcessAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            win_service service(
                u"ZeltGateWay",
                [&] {
                    ::kill(::getpid(), SIGTERM);
                    wait_for_stop();
                },
                [&] { note_stop(); });
            service.run();
            ::kill(::getpid(), SIGTERM);  // a second stop that nobody takes any more
            // std::exit skips the fixture's destructor in this child.
            std::filesystem::remove_all(folder_.path());
            std::exit(static_cast<int>(service.exit_code()));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WinService, OutsideTheServiceManagerRunReturnsFalseAtOnce) {
    ::unsetenv("NOTIFY_SOCKET");
    bool started = false;
    win_service service(
        u"ZeltGateWay", [&] { started = true; }, [] {});
    EXPECT_FALSE(service.run());
    EXPECT_FALSE(started);
}

}  // namespace
