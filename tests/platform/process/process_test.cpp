#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>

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

}  // namespace
