/*
 * Exercises installing, removing, starting and stopping a systemd service through the
 * service_control functions. Environment variables redirect the unit folder and the systemctl
 * program to a temporary folder and a recorder. The tests call the functions in-process, capture
 * what they print to standard output, and read back the recorded systemctl argument lines and the
 * unit file. The recorder's exit statuses are chosen per case through SYSTEMCTL_EXIT_* variables,
 * which TearDown clears so that no status reaches the next test.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/service/service_control.h"

#include <gtest/gtest.h>

#include "tests/support/read_lines.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A unit folder and a recording systemctl of the test's own.
class ServiceControl : public ::testing::Test {
protected:
    // Every test starts with an empty units folder inside its own temporary folder; the three
    // variables send unit files, systemctl runs and the call record there.
    void SetUp() override {
        units_ = dir_ + "/units";
        std::filesystem::create_directory(units_);
        ::setenv("ZENTRIK_UNIT_DIR", units_.c_str(), 1);
        ::setenv("ZENTRIK_SYSTEMCTL", SYSTEMCTL_RECORDER, 1);
        ::setenv("SYSTEMCTL_RECORD", (dir_ + "/calls").c_str(), 1);
    }

    void TearDown() override {
        // Also clears the exit-status variables that some tests set, since setenv changes the
        // whole process and would reach later tests.
        for (const char* name : {"ZENTRIK_UNIT_DIR", "ZENTRIK_SYSTEMCTL", "SYSTEMCTL_RECORD",
                                 "SYSTEMCTL_EXIT_IS_ACTIVE", "SYSTEMCTL_EXIT_STOP", "SYSTEMCTL_EXIT_START"})
            ::unsetenv(name);
    }

    bool install(const std::u16string& name, const std::u16string& path) {
        // The display name, description, 2, the winmgmt dependency, the account and the empty
        // string are fixed; only the service name and program path vary per test.
        return install_service(name, u"Zentrik Lumadoc communication gateway",
                               u"Communication helper service between Lumadoc modules", 2, {u"winmgmt"},
                               u".\\LocalSystem", u"", path);
    }

    // One entry per recorded systemctl run; the uninstall test of a missing service expects this
    // list to be empty when systemctl never ran.
    std::vector<std::string> calls() const { return read_lines(dir_ + "/calls"); }
    std::string unit_file() const { return read_whole_file(units_ + "/ZeltGateWay.service"); }

    temp_folder folder_{"units"};
    // Declared after folder_, so it binds to an existing path: members are initialized in
    // declaration order.
    const std::string& dir_ = folder_.path();
    std::string units_;
};

TEST_F(ServiceControl, InstallWritesTheUnitAndEnablesIt) {
    // Under umask 077 a file created with the default mode would be 0600, yet the check below
    // still requires 0644.
    const mode_t umask_before = ::umask(077);  // a strict umask must not hide the unit from readers
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(install(u"ZeltGateWay", u"/opt/Zentrik Lumadoc/ZeltGateWay"));
    ::umask(umask_before);
    // A successful install prints nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(unit_file().find("\nExecStart=\"/opt/Zentrik Lumadoc/ZeltGateWay\"\n"), std::string::npos);
    // Only daemon-reload and enable run; install does not start the service.
    EXPECT_EQ(calls(), (std::vector<std::string>{"daemon-reload", "enable ZeltGateWay.service"}));
    EXPECT_EQ(std::filesystem::status(units_ + "/ZeltGateWay.service").permissions(), std::filesystem::perms(0644));
}

TEST_F(ServiceControl, InstallWithoutPathTakesThisProgram) {
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(install(u"ZeltGateWay", u""));
    ::testing::internal::GetCapturedStdout();
    // Install runs inside the test binary, so an empty path must resolve to the test binary's own
    // file.
    const std::string own = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_NE(unit_file().find("\nExecStart=\"" + own + "\"\n"), std::string::npos);
}

TEST_F(ServiceControl, InstallFailuresPrintTheirMessages) {
    const struct {
        const char* name;
        bool existing;        // a unit file of that name is there already
        bool missing_folder;  // the unit folder does not exist
        std::u16string service;
        bool result;
        const char* output;
    } cases[] = {
        {"already installed", true, false, u"ZeltGateWay", false, "CreateService failed\n"},
        {"no unit folder", false, true, u"ZeltGateWay", false, "OpenSCManager failed\n"},
        {"a name that is no unit name", false, false, u"../ZeltGateWay", false,
         "CreateService failed\nOpenService failed\nService config change failed\nService config change failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds the unit folder from scratch, so the files of the previous case
        // cannot decide the result.
        std::filesystem::remove_all(units_);
        if (!c.missing_folder)
            std::filesystem::create_directory(units_);
        if (c.existing)
            std::ofstream(units_ + "/ZeltGateWay.service") << "kept";
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(install(c.service, u"/gw"), c.result);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
        if (c.existing) {
            // A unit that exists already must be left untouched, not overwritten.
            EXPECT_EQ(unit_file(), "kept");
        }
        // The ../ name would resolve to units/../ZeltGateWay.service, which is this path in the
        // parent folder; nothing may be written there.
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/ZeltGateWay.service"));
    }
}

TEST_F(ServiceControl, UninstallStopsAnActiveServiceBeforeDeletingIt) {
    // An is-active exit of 0 means active and leads to a stop first; exit 3 skips the stop. Even a
    // failed stop still goes on to disable, reload and delete.
    const struct {
        const char* name;
        const char* is_active_status;
        const char* stop_status;
        const char* output;
        std::vector<std::string> calls;
    } cases[] = {
        {"active",
         "0",
         "0",
         "Stopping service\nService Stopped\n",
         {"is-active --quiet ZeltGateWay.service", "stop ZeltGateWay.service", "disable ZeltGateWay.service",
          "daemon-reload"}},
        {"stop fails",
         "0",
         "1",
         "Stopping service\nUnable to stopped service\n",
         {"is-active --quiet ZeltGateWay.service", "stop ZeltGateWay.service", "disable ZeltGateWay.service",
          "daemon-reload"}},
        {"not active",
         "3",
         "0",
         "",
         {"is-active --quiet ZeltGateWay.service", "disable ZeltGateWay.service", "daemon-reload"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(units_ + "/ZeltGateWay.service") << "[Service]\n";
        // Cleared per case, so calls() holds only this case's systemctl runs.
        std::filesystem::remove(dir_ + "/calls");
        ::setenv("SYSTEMCTL_EXIT_IS_ACTIVE", c.is_active_status, 1);
        ::setenv("SYSTEMCTL_EXIT_STOP", c.stop_status, 1);
        ::testing::internal::CaptureStdout();
        uninstall_service(u"ZeltGateWay");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(calls(), c.calls);
        // The unit file is deleted whether or not the stop succeeded.
        EXPECT_FALSE(std::filesystem::exists(units_ + "/ZeltGateWay.service"));
    }
}

TEST_F(ServiceControl, UninstallOfAMissingServiceOnlySaysSo) {
    ::testing::internal::CaptureStdout();
    uninstall_service(u"ZeltGateWay");
    // Without a unit file, no systemctl command runs at all.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "OpenService failed\n");
    EXPECT_TRUE(calls().empty());
}

TEST_F(ServiceControl, StartAndStopReportWhatSystemctlSays) {
    // The exit status decides the result: 0 gives true and the other statuses tested give false. A
    // non-empty machine name turns into --host=.
    const struct {
        const char* name;
        bool start;
        std::u16string machine;
        const char* status;
        bool result;
        const char* call;
    } cases[] = {
        {"start", true, u"", "0", true, "start ZeltGateWay.service"},
        {"start fails", true, u"", "1", false, "start ZeltGateWay.service"},
        {"start on another machine", true, u"dms-host", "0", true, "--host=dms-host start ZeltGateWay.service"},
        {"stop, also of an inactive service", false, u"", "0", true, "stop ZeltGateWay.service"},
        {"stop of a service that does not exist", false, u"", "5", false, "stop ZeltGateWay.service"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ + "/calls");
        ::setenv(c.start ? "SYSTEMCTL_EXIT_START" : "SYSTEMCTL_EXIT_STOP", c.status, 1);
        const bool result =
            c.start ? start_service(c.machine, u"ZeltGateWay") : stop_service(c.machine, u"ZeltGateWay");
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(calls(), std::vector<std::string>{c.call});
    }
}

TEST_F(ServiceControl, MissingSystemctlIsAFailureNotACrash) {
    ::setenv("ZENTRIK_SYSTEMCTL", (dir_ + "/no-such-systemctl").c_str(), 1);
    // A systemctl path that does not exist must turn into false for both verbs.
    EXPECT_FALSE(start_service(u"", u"ZeltGateWay"));
    EXPECT_FALSE(stop_service(u"", u"ZeltGateWay"));
}

}  // namespace
