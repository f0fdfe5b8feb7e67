#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/read_lines.h"
#include "tests/support/temp_folder.h"

namespace {

class SpawnTest : public ::testing::Test {
protected:
    temp_folder folder_{"spawn"};
    const std::string dir_ = folder_.path();
};

TEST_F(SpawnTest, PassesArgumentsUnchangedAndReturnsTheExitStatus) {
    const std::string out = dir_ + "/args.txt";
    // Characters a shell would have changed must arrive as they were sent.
    const std::vector<std::string> sent = {"two words", "quo\"te", "$HOME", "*", "tab\there", ""};
    std::vector<std::string> argv = {TEST_CHILD_PATH, out, "7"};
    argv.insert(argv.end(), sent.begin(), sent.end());

    const auto pid = platform::spawn(argv);
    ASSERT_TRUE(pid.ok()) << pid.error().text();
    const auto status = platform::wait_for_exit(pid.value());
    ASSERT_TRUE(status.ok()) << status.error().text();

    EXPECT_EQ(status.value(), 7);
    EXPECT_EQ(read_lines(out), sent);
}

TEST_F(SpawnTest, GivenEnvironmentReplacesOurs) {
    const std::string out = dir_ + "/env.txt";
    const std::vector<std::string> environment = {"ONLY=this", "SECOND=two words"};

    const auto pid = platform::spawn({ENV_CHILD_PATH, out}, environment);
    ASSERT_TRUE(pid.ok()) << pid.error().text();
    const auto status = platform::wait_for_exit(pid.value());
    ASSERT_TRUE(status.ok()) << status.error().text();

    EXPECT_EQ(status.value(), 0);
    EXPECT_EQ(read_lines(out), environment);
}

// The standard signals (1 to 31) in the mask `field` ("SigBlk", "SigIgn")
// of a process's status file. The C library keeps two signals of its own
// above them ignored in every child it starts.
uint64_t standard_signals(const std::string& status_file, const std::string& field) {
    for (const std::string& line : read_lines(status_file)) {
        if (line.starts_with(field + ":"))
            return std::stoull(line.substr(field.size() + 1), nullptr, 16) & 0x7FFFFFFFu;
    }
    ADD_FAILURE() << "no " << field << " in " << status_file;
    return 0;
}

// A child starts with no signal blocked or ignored, whatever its parent
// blocks (to read signals from a descriptor) or ignores.
TEST_F(SpawnTest, ChildStartsWithNoSignalBlockedOrIgnored) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigset_t old_mask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_pipe {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);

    // cp reads the status file of its own process: the child's.
    const std::string out = dir_ + "/status";
    const auto pid = platform::spawn({"/bin/cp", "/proc/self/status", out});
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ASSERT_TRUE(pid.ok()) << pid.error().text();
    const auto status = platform::wait_for_exit(pid.value());
    ASSERT_TRUE(status.ok()) << status.error().text();
    ASSERT_EQ(status.value(), 0);

    EXPECT_EQ(standard_signals(out, "SigBlk"), 0u);
    EXPECT_EQ(standard_signals(out, "SigIgn"), 0u);
}

TEST_F(SpawnTest, MissingProgramIsAnErrorNotAnExitStatus) {
    const auto pid = platform::spawn({dir_ + "/no-such-program"});
    ASSERT_FALSE(pid.ok());
    EXPECT_EQ(pid.error().code, ENOENT);
    EXPECT_NE(pid.error().text().find("no-such-program"), std::string::npos);
}

// Fields of a process's stat file after the command name: [0] is the
// state, [2] the process group, [16] the nice value. Empty when the process
// is gone.
std::vector<std::string> stat_fields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::vector<std::string> fields;
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(line.substr(close + 2));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

TEST_F(SpawnTest, GroupLeaderAtLowerPriorityIsKilledWithItsGroup) {
    // sh starts a sleeping child and then sleeps itself: two processes in
    // the group the leader made.
    const std::string pids = dir_ + "/pids";
    const auto pid = platform::spawn({"/bin/sh", "-c", "sleep 60 & echo $! > " + pids + "; sleep 60"},
                                     platform::spawn_options{.new_process_group = true, .nice_increment = 5});
    ASSERT_TRUE(pid.ok()) << pid.error().text();
    pid_t child = 0;
    for (int i = 0; i < 500 && child == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream(pids) >> child;
    }
    ASSERT_GT(child, 0);
    // The kernel caps niceness at 19, so a test run that is already nice
    // (ctest under nice, a loaded CI) sees the cap, not our value + 5.
    const int expected_nice = std::min(::getpriority(PRIO_PROCESS, 0) + 5, 19);
    const std::vector<std::string> leader = stat_fields(pid.value());
    ASSERT_GE(leader.size(), 17u);
    EXPECT_EQ(leader[2], std::to_string(pid.value()));
    EXPECT_EQ(std::stoi(leader[16]), expected_nice);
    EXPECT_EQ(stat_fields(child)[2], std::to_string(pid.value()));
    EXPECT_EQ(std::stoi(stat_fields(child)[16]), expected_nice);

    const auto early = platform::wait_until_ended(pid.value(), std::chrono::milliseconds(50));
    ASSERT_TRUE(early.ok()) << early.error().text();
    EXPECT_FALSE(early.value());

    ASSERT_TRUE(platform::kill_process_group(pid.value()).ok());
    const auto ended = platform::wait_until_ended(pid.value(), std::chrono::seconds(10));
    ASSERT_TRUE(ended.ok()) << ended.error().text();
    EXPECT_TRUE(ended.value());
    EXPECT_EQ(stat_fields(pid.value())[0], "Z");  // ended, not yet collected
    const auto status = platform::wait_for_exit(pid.value());
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), 128 + SIGKILL);
    for (int i = 0; i < 500 && !stat_fields(child).empty() && stat_fields(child)[0] != "Z"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(stat_fields(child).empty() || stat_fields(child)[0] == "Z");

    // Nothing left in the group: no error; our own group is never a target.
    EXPECT_TRUE(platform::kill_process_group(pid.value()).ok());
    EXPECT_FALSE(platform::kill_process_group(0).ok());
    EXPECT_FALSE(platform::kill_process_group(1).ok());
}

TEST_F(SpawnTest, UnwaitedChildIsCollectedWhenItEnds) {
    const std::string out = dir_ + "/args.txt";
    ASSERT_TRUE(platform::spawn_unwaited({TEST_CHILD_PATH, out, "0", "x"}).ok());
    // No zombie of ours stays behind: /proc shows no child in state Z.
    bool zombie = true;
    for (int i = 0; i < 500 && zombie; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        zombie = false;
        std::ifstream children("/proc/self/task/" + std::to_string(::getpid()) + "/children");
        for (pid_t pid; children >> pid;)
            zombie = zombie || stat_fields(pid).empty() || stat_fields(pid)[0] == "Z";
        zombie = zombie || read_lines(out).empty();
    }
    EXPECT_FALSE(zombie);
    EXPECT_EQ(read_lines(out), std::vector<std::string>{"x"});
    EXPECT_FALSE(platform::spawn_unwaited({dir_ + "/no-such-program"}).ok());
}

}  // namespace
