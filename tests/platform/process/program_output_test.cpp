/*
 * Tests platform::run_for_output, which runs a program, collects its standard output as text along
 * with its exit status, and gives up after a time limit. Standard error is not captured. A death
 * by signal reads as 128 plus the signal number, so SIGTERM gives 128 + 15.
 */
#include "platform/process/program_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(RunForOutput, CollectsStandardOutputAndTheExitStatus) {
    const struct {
        const char* name;
        std::vector<std::string> argv;
        int status;
        std::string text;
    } cases[] = {
        {"output and success", {"/bin/sh", "-c", "printf 'one\\ntwo\\n'"}, 0, "one\ntwo\n"},
        {"standard error is not collected", {"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, 3, "out\n"},
        {"killed by a signal", {"/bin/sh", "-c", "kill -TERM $$"}, 128 + 15, ""},
        {"no output", {"/bin/true"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = platform::run_for_output(c.argv, 30s);
        ASSERT_TRUE(run.ok()) << run.error().text();
        EXPECT_EQ(run.value().status, c.status);
        EXPECT_EQ(run.value().text, c.text);
    }
}

TEST(RunForOutput, AProgramThatOutstaysItsLimitIsKilledWithWhatItStarted) {
    // The child's child keeps the pipe open too: both go with the group.
    const auto run = platform::run_for_output({"/bin/sh", "-c", "sleep 60 & echo started; wait"}, 200ms);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error().code, ETIMEDOUT);
    // The call names only the program, not its arguments.
    EXPECT_EQ(run.error().call, "run(/bin/sh)");
}

TEST(RunForOutput, AMissingProgramIsAnError) {
    const auto run = platform::run_for_output({"/nonexistent/program"}, 30s);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error().code, ENOENT);
}

}  // namespace
