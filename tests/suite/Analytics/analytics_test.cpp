/*
 * Tests the Analytics program and the gateway's usage event. Each run with a payload appends one
 * line, a UTC timestamp followed by the payload, to a log kept under XDG_STATE_HOME. The second
 * test sends a usage_event whose line must appear in the same log. The event finds the program
 * through the install folder named in the registry. The fixture points XDG_STATE_HOME into the
 * temporary registry's folder for each test and removes the variable afterwards.
 */
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ConvUtils/usage_event.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "tests/support/temp_registry.h"
#include "tests/support/read_lines.h"
#include "tests/support/run_captured.h"

namespace {

namespace fs = std::filesystem;

class AnalyticsTest : public ::testing::Test {
protected:
    // log_ is derived from this folder, so the variable must be set before any run. TearDown
    // clears it so later tests do not inherit it.
    void SetUp() override { ::setenv("XDG_STATE_HOME", state_.c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    temp_registry registry_;
    // state_ and log_ are built from registry_.dir(). Members initialise in declaration order, so
    // registry_ must stay declared above them.
    const std::string state_ = registry_.dir() + "/state";
    const std::string log_ = state_ + "/zentrik/analytics.log";
};

TEST_F(AnalyticsTest, AppendsOneLinePerEventToAPrivateFile) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string payload;
    } cases[] = {
        {"one argument", {"a|b%20c|\xC3\xA9"}, "a|b%20c|\xC3\xA9"},
        {"pieces a caller split are joined", {"a", "b"}, "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {ANALYTICS_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const captured_run run = run_captured(argv, registry_.dir());
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = read_lines(log_);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(std::regex_match(lines.back(), std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ (.*)")))
            << lines.back();
        // A timestamp in the form YYYY-MM-DDTHH:MM:SSZ is 20 characters and one space follows it.
        // The payload therefore starts at index 21.
        EXPECT_EQ(lines.back().substr(21), c.payload);
    }
    // Two cases ran, and each appended exactly one line to the same file.
    EXPECT_EQ(read_lines(log_).size(), 2u);
    // The log is owner read and write only (0600), and its zentrik folder is owner only (0700).
    EXPECT_EQ(fs::status(log_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(state_ + "/zentrik").permissions(), fs::perms::owner_all);

    const captured_run usage = run_captured({ANALYTICS_PATH}, registry_.dir());
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.err, "Analytics: usage: Analytics PAYLOAD\n");
}

TEST_F(AnalyticsTest, TheGatewaysEventArrivesByteForByte) {
    const std::string install = registry_.dir() + "/install/";
    fs::create_directories(install);
    // The symlink puts the program in the folder that InstallPath below names, which is where the
    // event looks for it.
    fs::create_symlink(ANALYTICS_PATH, install + "Analytics");
    // The blank lines and CR LF endings around the version are dropped, so the payload's second
    // field is exactly 5.1.0.
    std::ofstream(install + "Build.id") << "\r\n\r\n5.1.0\r\n";
    registry_.store(platform::registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1", u"InstallPath",
                    platform::text_value(platform::to_utf16(install)));

    // The payload is the key path, the version, the property id, and then each name and value, all
    // joined by '|'. Spaces in values are written as %20.
    usage_event event(u"Software\\Zentrik\\PDF\\V1", analytics_property_id(u"Software\\Zentrik\\PDF\\V1"));
    event.add(u"ec", u"iManage 10");
    event.add(u"ea", u"iManage10: Create PDF");
    event.add(u"el", u"From DMS");
    event.send();

    // The line is awaited for up to 5 seconds (500 × 10 ms), so it may arrive after send returns.
    for (int i = 0; i < 500 && read_lines(log_).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::string> lines = read_lines(log_);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0].substr(21),
        "Software\\Zentrik\\PDF\\V1|5.1.0|UA-0000000-1|ec|iManage%2010|ea|iManage10:%20Create%20PDF|el|From%20DMS");
}

}  // namespace
