#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <cerrno>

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

TEST_F(SpawnTest, MissingProgramIsAnErrorNotAnExitStatus) {
    const auto pid = platform::spawn({dir_ + "/no-such-program"});
    ASSERT_FALSE(pid.ok());
    EXPECT_EQ(pid.error().code, ENOENT);
    EXPECT_NE(pid.error().text().find("no-such-program"), std::string::npos);
}

}  // namespace
