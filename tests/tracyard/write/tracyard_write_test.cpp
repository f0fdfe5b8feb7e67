// tracyard-write as people and scripts use it: lines in, rows in the log,
// and the command returning once the logger has saved them all.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/process/process.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"
#include "tests/tracyard/log_notices.h"

namespace {

class TracyardWrite : public ::testing::Test {
protected:
    // Set in this process before any command is spawned, pointing the trace folder into the test's
    // temporary folder.
    void SetUp() override { ::setenv("ZOV_TRACE_DIR", (dir_ + "/trace").c_str(), 1); }

    temp_folder folder_{"tracyard-write"};
    // Declared after folder_, so folder_ is constructed first and its path can be read here.
    const std::string dir_ = folder_.path();
};

TEST_F(TracyardWrite, WritesEachLineAsARowAndReturnsWhenTheLogIsComplete) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string input;
        int status;
        std::string log;  // empty: not checked
    } cases[] = {
        {"rows numbered by the ring",
         {},
         "one\ntwo \xC3\xBC\n",
         0,
         bom + started + "one\r\ntwo \xC3\xBC\r\n" + stopped},
        {"numbered lines put in order", {"--numbered"}, "2 b\n1 a\n", 0, bom + started + "a\r\nb\r\n" + stopped},
        {"a line without its number", {"--numbered"}, "two b\n", 1, ""},
        {"an instance that is not hexadecimal", {"--instance", "xyz"}, "", 1, ""},
    };
    // Rows reach the log in input order with their UTF-8 kept; --numbered orders rows by their
    // leading number and drops it; a line without a number or a non-hexadecimal instance makes the
    // command exit with 1, and that log is not compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir_ + "/input.txt";
        const std::string log = dir_ + "/log.txt";
        // Removing the log makes each expected log begin with the byte order mark.
        std::filesystem::remove(log);
        std::ofstream(input, std::ios::binary) << c.input;

        std::vector<std::string> argv = {TRACYARD_WRITE_PATH, "--input", input};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        // Options sit between the input file and the log path, which comes last.
        argv.push_back(log);
        const auto pid = platform::spawn(argv);
        ASSERT_TRUE(pid.ok()) << pid.error().text();
        const auto status = platform::wait_for_exit(pid.value());
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(status.value(), c.status);
        if (!c.log.empty()) {
            EXPECT_EQ(read_whole_file(log), c.log);
        }
    }
}

}  // namespace
