/*
 * Runs the built gateway program as a child process and checks what its command words, help,
 * console mode and service mode do. Each child gets the test's environment without NOTIFY_SOCKET,
 * plus variables that send unit files, registry data and systemctl runs into a temporary folder.
 * Results are read back from the recorded calls, the unit file, standard output and error, and the
 * exit status. For service mode they also come from the reports on a notify socket that the test
 * binds itself.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fd/unique_fd.h"
#include "tests/gateway/harness/http_client.h"
#include "tests/gateway/harness/notify_socket.h"
#include "tests/support/program_run.h"
#include "tests/support/read_lines.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"

// The process environment, which environment() copies into every child.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Folders of the test's own for units, registry and the recorded systemctl
// calls, and the environment that points the program at them.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        units_ = dir_ + "/units";
        fs::create_directory(units_);
        fs::create_directory(dir_ + "/registry");
    }

    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // A prefix test: rfind from position 0 matches only at the start, so any inherited
            // NOTIFY_SOCKET is dropped and a child sees one only when a test adds it.
            if (entry.rfind("NOTIFY_SOCKET=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("ZENTRIK_SYSTEMCTL=" SYSTEMCTL_RECORDER);
        env.push_back("ZENTRIK_UNIT_DIR=" + units_);
        env.push_back("ZENTRIK_REGISTRY_DIR=" + dir_ + "/registry");
        env.push_back("SYSTEMCTL_RECORD=" + dir_ + "/calls");
        // Extra entries come last, after the fixed ones.
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    std::string unit_path() const { return units_ + "/ZeltGateWay.service"; }
    std::vector<std::string> calls() const { return read_lines(dir_ + "/calls"); }

    temp_folder folder_{"startup"};
    // Bound after folder_ is built, as members initialize in declaration order.
    const std::string& dir_ = folder_.path();
    std::string units_;
};

TEST_F(Startup, CommandWordsDriveTheServiceInOrder) {
    const std::string url = "zeltgateway://CP&conn&srv?7&DB&1234.1";
    // Asked once, at the first word that needs the service manager.
    const std::string asked = "is-system-running";
    const std::string enable = "enable ZeltGateWay.service";
    const std::string start = "start ZeltGateWay.service";
    const std::string stop = "stop ZeltGateWay.service";
    const std::string is_active = "is-active --quiet ZeltGateWay.service";
    const std::string disable = "disable ZeltGateWay.service";
    // A word may carry one leading dash, one slash, or a dash then a slash, and case does not
    // matter. Uninstall runs is-active, disable and daemon-reload without asking is-system-running
    // first, as the unknown-words case shows, where the question comes only before stop.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool installed_before;
        std::vector<std::string> calls;
        bool installed_after;
        // The expected exit status; only the URL cases expect 1.
        int status = 0;
    } cases[] = {
        {"install", {"install"}, false, {asked, "daemon-reload", enable}, true},
        {"capitals and a slash", {"/INSTALL"}, false, {asked, "daemon-reload", enable}, true},
        {"a dash", {"-install"}, false, {asked, "daemon-reload", enable}, true},
        {"regserver", {"regserver"}, false, {asked, "daemon-reload", enable}, true},
        {"two dashes are one too many", {"--install"}, false, {}, false},
        {"slash before dash is the wrong order", {"/-install"}, false, {}, false},
        {"dash then slash", {"-/stop"}, false, {asked, stop}, false},
        {"run starts", {"RUN"}, false, {asked, start}, false},
        {"install then start", {"install", "start"}, false, {asked, "daemon-reload", enable, start}, true},
        {"unknown words are skipped",
         {"uninstall", "foo", "stop"},
         true,
         {is_active, disable, "daemon-reload", asked, stop},
         false},
        {"unregserver", {"unregserver"}, true, {is_active, disable, "daemon-reload"}, false},
        // The URL mode: these links name a connector that does not exist,
        // so the run fails (status 1) and says so on standard error.
        {"a URL first is the URL mode", {url, "stop"}, false, {}, false, 1},
        {"a capitalised scheme is still a URL", {"ZELTGATEWAY://CP&conn&srv?7&DB&1", "install"}, false, {}, false, 1},
        {"a URL after a word is an unknown word", {"stop", url}, false, {asked, stop}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_ + "/calls");
        fs::remove(unit_path());
        // Uninstall cases need a unit file to remove.
        if (c.installed_before)
            std::ofstream(unit_path()) << "[Service]\n";
        std::vector<std::string> argv{GATEWAY_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // The URL mode opens a desktop for its dialogs; Qt's offscreen one
        // serves (these URLs reach no document, so no question is shown,
        // and nobody there would see a failure box).
        program_run run(argv, environment({"SYSTEMCTL_EXIT_IS_ACTIVE=3", "QT_QPA_PLATFORM=offscreen"}));
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.finish(), c.status) << run.errors();
        if (c.status != 0) {
            // A failed URL run must name its failure on standard error with this text.
            EXPECT_NE(run.errors().find("ZeltGateWay: DB!1"), std::string::npos) << run.errors();
        }
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(fs::exists(unit_path()), c.installed_after);
    }
}

TEST_F(Startup, HelpListsTheWordsAndAnUnknownWordIsNamedButSkipped) {
    const std::string stop = "stop ZeltGateWay.service";
    // Help goes to standard output with status 0 and does not stop earlier words from running.
    // Unknown words are reported on standard error as typed, the other words still run, and the
    // status stays 0.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool prints_help;
        std::string errors;
        std::vector<std::string> calls;
    } cases[] = {
        {"--help", {"--help"}, true, "", {}},
        {"-h", {"-h"}, true, "", {}},
        {"help", {"help"}, true, "", {}},
        {"/HELP", {"/HELP"}, true, "", {}},
        {"help after a word", {"stop", "help"}, true, "", {"is-system-running", stop}},
        {"a typo", {"strat"}, false, "ZeltGateWay: unknown word 'strat' (see --help)\n", {}},
        {"named as typed", {"--Install"}, false, "ZeltGateWay: unknown word '--Install' (see --help)\n", {}},
        {"the other words still run",
         {"foo", "stop", "bar"},
         false,
         "ZeltGateWay: unknown word 'foo' (see --help)\nZeltGateWay: unknown word 'bar' (see --help)\n",
         {"is-system-running", stop}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_ + "/calls");
        std::vector<std::string> argv{GATEWAY_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        program_run run(argv, environment());
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.finish(), 0);
        EXPECT_EQ(run.errors(), c.errors);
        EXPECT_EQ(calls(), c.calls);
        if (!c.prints_help) {
            EXPECT_EQ(run.output(), "");
            // Without help, nothing may reach standard output.
            continue;
        }
        // The help must begin with the usage line.
        EXPECT_EQ(run.output().rfind("Usage: ZeltGateWay", 0), 0u) << run.output();
        for (const char* word : {"install", "uninstall", "start", "stop", "console", "doctor", "--help"})
            EXPECT_NE(run.output().find(word), std::string::npos) << word;
    }
}

// In a container, WSL or a chroot systemctl can only fail: one line says
// why, no unit is written, and the status says it was not done.
TEST_F(Startup, ServiceWordsWithoutSystemdSayWhyOnceAndFail) {
    // One shared reason, prefixed by the verb that failed; for install then start, only the
    // install line appears.
    const std::string why =
        "the service: systemd does not run here (a container, WSL or a chroot); zeltgateway: links work without "
        "it, and 'ZeltGateWay console' serves the port in the foreground\n";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string errors;
    } cases[] = {
        {"start", {"start"}, "ZeltGateWay: cannot start " + why},
        {"stop", {"stop"}, "ZeltGateWay: cannot stop " + why},
        {"install", {"install"}, "ZeltGateWay: cannot install " + why},
        {"install then start: one line", {"install", "start"}, "ZeltGateWay: cannot install " + why},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir_ + "/calls");
        std::vector<std::string> argv{GATEWAY_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        program_run run(argv, environment({"SYSTEMCTL_OFFLINE=1"}));
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.finish(), 1);
        EXPECT_EQ(run.errors(), c.errors);
        EXPECT_EQ(run.output(), "");
        // The service manager is asked once, and no other systemctl command follows.
        EXPECT_EQ(calls(), std::vector<std::string>{"is-system-running"});
        EXPECT_FALSE(fs::exists(unit_path()));
    }
}

TEST_F(Startup, InstallRegistersThisProgramEvenFromAFolderWithBlanks) {
    // A copy of the program with the libraries it loads from beside itself.
    const fs::path folder = dir_ + "/Zentrik Lumadoc";
    fs::create_directory(folder);
    // The build folder, where the program's .so libraries lie.
    const fs::path built = fs::path(GATEWAY_PATH).parent_path();
    for (const auto& entry : fs::directory_iterator(built)) {
        if (entry.path().extension() == ".so")
            fs::copy_file(entry.path(), folder / entry.path().filename());
    }
    // The copy lives in a folder with a blank, so the ExecStart line must quote its path.
    fs::copy_file(GATEWAY_PATH, folder / "ZeltGateWay");

    program_run run({(folder / "ZeltGateWay").string(), "install"}, environment());
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.finish(), 0) << run.errors();
    EXPECT_EQ(run.output(), "");
    // The whole unit is compared, not single lines. ExecStart names the copy that ran install
    // rather than the built program, which shows that install uses the running program's own path.
    EXPECT_EQ(read_whole_file(unit_path()),
              "# Zentrik Lumadoc communication gateway\n"
              "[Unit]\n"
              "Description=Communication helper service between Lumadoc modules\n"
              "StartLimitIntervalSec=3600\n"
              "StartLimitBurst=3\n"
              "\n"
              "[Service]\n"
              "Type=notify\n"
              "ExecStart=\"" +
                  folder.string() +
                  "/ZeltGateWay\"\n"
                  "Restart=on-failure\n"
                  "RestartSec=5\n"
                  "LimitNOFILE=8192\n"
                  "NoNewPrivileges=yes\n"
                  "CapabilityBoundingSet=\n"
                  "ProtectSystem=strict\n"
                  "ProtectHome=read-only\n"
                  "PrivateTmp=yes\n"
                  "PrivateDevices=yes\n"
                  "PrivateMounts=yes\n"
                  "ProtectKernelTunables=yes\n"
                  "ProtectKernelModules=yes\n"
                  "ProtectKernelLogs=yes\n"
                  "ProtectControlGroups=yes\n"
                  "ProtectClock=yes\n"
                  "ProtectHostname=yes\n"
                  "ProtectProc=invisible\n"
                  "ProcSubset=pid\n"
                  "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
                  "RestrictNamespaces=yes\n"
                  "RestrictRealtime=yes\n"
                  "RestrictSUIDSGID=yes\n"
                  "LockPersonality=yes\n"
                  "MemoryDenyWriteExecute=yes\n"
                  "SystemCallArchitectures=native\n"
                  "SystemCallFilter=@system-service\n"
                  "SystemCallFilter=~@privileged @resources\n"
                  "SystemCallErrorNumber=EPERM\n"
                  "UMask=0077\n"
                  "LogsDirectory=zentrik\n"
                  "\n"
                  "[Install]\n"
                  "WantedBy=multi-user.target\n");
}

// The status line of a GET of `path` from 127.0.0.1:`port`.
std::string get_status_line(int port, const std::string& path) {
    const std::string response = gateway_test::get_response(port, path);
    // If no CRLF is found, the whole response is returned.
    return response.substr(0, response.find("\r\n"));
}

int port_of(const std::string& serving_line) {
    const std::string prefix = "ZeltGateWay: serving on port ";
    // Any other line gives 0, which callers treat as the program not serving. Example:
    // "ZeltGateWay: serving on port 40123" gives 40123.
    if (serving_line.rfind(prefix, 0) != 0)
        return 0;
    return std::atoi(serving_line.c_str() + prefix.size());
}

TEST_F(Startup, ConsoleServesUntilCtrlCWithTheFeatureValueOfTheRegistry) {
    // Feature value 4 has the bit that turns the log page on and 3 does not, so /logs answers 200
    // or 404.
    const struct {
        const char* name;
        const char* features;  // REG_DWORD data for zreg-like set-up
        const char* logs_status;
    } cases[] = {
        {"log page on", "4", "HTTP/1.1 200 OK"},
        {"log page off", "3", "HTTP/1.1 404 Not Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh registry folder per case, so the first case's value cannot remain for the
        // second.
        fs::remove_all(dir_ + "/registry");
        fs::create_directory(dir_ + "/registry");
        {
            // Writes the value through the ZREG_PATH program into the current user's part of the
            // registry folder that environment() names.
            program_run set({ZREG_PATH, "add", "HKCU\\Software\\Zentrik\\PDF\\V1\\ZeltGateWay", "/v",
                             "Zelt_GateWay_features", "/t", "REG_DWORD", "/d", c.features, "/f"},
                            environment());
            ASSERT_EQ(set.finish(), 0) << set.errors();
        }
        // Port 0 lets the system pick a free port, which the program prints as its first output
        // line.
        program_run gateway({GATEWAY_PATH, "console"}, environment({"ZELTGATEWAY_PORT=0"}));
        const int port = port_of(gateway.next_output_line());
        ASSERT_NE(port, 0) << gateway.errors();
        EXPECT_EQ(get_status_line(port, "/logs"), c.logs_status);
        // Ctrl+C must end the console with status 0.
        gateway.send_signal(SIGINT);
        EXPECT_EQ(gateway.finish(), 0) << gateway.errors();
    }
}

TEST_F(Startup, SecondConsoleOnTheSamePortFailsWithAMessage) {
    program_run first({GATEWAY_PATH, "console"}, environment({"ZELTGATEWAY_PORT=0"}));
    const int port = port_of(first.next_output_line());
    ASSERT_NE(port, 0) << first.errors();

    // The same port that the first console holds.
    program_run second({GATEWAY_PATH, "console"}, environment({"ZELTGATEWAY_PORT=" + std::to_string(port)}));
    EXPECT_EQ(second.finish(), 1);
    // The library says its own word first; ours is the last line.
    const std::string& errors = second.errors();
    // Searches back from the character before the trailing newline, so it finds the newline that
    // ends the second-to-last line. Example: for "lib: x\nZeltGateWay: cannot...\n" it finds the
    // first newline, and the message starts after it. With fewer than 2 characters it searches
    // from 0.
    const size_t last_line = errors.rfind('\n', errors.size() >= 2 ? errors.size() - 2 : 0);
    // No earlier newline means the whole text is the last line.
    const std::string message = errors.substr(last_line == std::string::npos ? 0 : last_line + 1);
    EXPECT_EQ(message.rfind("ZeltGateWay: cannot listen on 127.0.0.1:" + std::to_string(port), 0), 0u) << errors;

    // SIGTERM must end the first console cleanly too.
    first.send_signal(SIGTERM);
    EXPECT_EQ(first.finish(), 0) << first.errors();
}

// Whether the process blocks SIGTERM in its main thread, that is, waits for it.
bool blocks_sigterm(pid_t pid) {
    // Reads /proc/<pid>/status; a missing file or a missing SigBlk line gives false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // SigBlk is a hex mask with bit n-1 set for a blocked signal n. SIGTERM is 15 on Linux, so
        // it is bit 14, value 0x4000.
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

TEST_F(Startup, WithoutArgumentsOutsideTheServiceManagerItServesNothingUntilEnded) {
    // Each case sends SIGTERM, SIGINT or both; the idle program must end with status 0 and print
    // nothing either way.
    const struct {
        const char* name;
        std::vector<int> signals;
    } cases[] = {
        {"SIGTERM", {SIGTERM}},
        {"SIGINT", {SIGINT}},
        {"both at once", {SIGINT, SIGTERM}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program_run idle({GATEWAY_PATH}, environment({"ZELTGATEWAY_PORT=0"}));
        ASSERT_TRUE(idle.started());
        // Nothing to wait on from outside: look until it waits for the signal.
        for (int i = 0; i < 30000 && !blocks_sigterm(idle.pid()); ++i)
            ::usleep(1000);
        // Signals go out only after the wait of at most 30000 polls of 1 ms. Sent before the
        // program blocks SIGTERM, a SIGTERM would take its default action and end it without
        // status 0.
        for (int signal : c.signals)
            idle.send_signal(signal);
        EXPECT_EQ(idle.finish(), 0) << idle.errors();
        // Without arguments and outside the service manager, nothing is printed.
        EXPECT_EQ(idle.output(), "");
    }
}

}  // namespace

TEST_F(Startup, UnderSystemdTheServiceRunsUntilTheStopControlOrAConsoleEvent) {
    const struct {
        const char* name;
        int signal;
    } cases[] = {
        {"stop control", SIGTERM},
        {"Ctrl+C", SIGINT},
        {"Ctrl+Break", SIGQUIT},
        {"terminal closed", SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A notify socket per case, named by the signal, so each run gets a fresh path.
        notify_socket notify(dir_ + "/notify-" + std::to_string(c.signal));
        ASSERT_TRUE(notify.bound());
        program_run service({GATEWAY_PATH}, environment({"ZELTGATEWAY_PORT=0", "NOTIFY_SOCKET=" + notify.path()}));
        // The start report with check point 1 comes first, then READY once the service runs.
        EXPECT_EQ(notify.next_report(), "STATUS=Start pending (check point 1)");
        EXPECT_EQ(notify.next_report(), "READY=1\nSTATUS=Running");
        // At once: a service that says it runs takes every stop it is sent.
        service.send_signal(c.signal);
        // Every signal in the table leads to the same stop reports, with check point 2.
        EXPECT_EQ(notify.next_report(), "STOPPING=1\nSTATUS=Stop pending (check point 2)");
        EXPECT_EQ(notify.next_report(), "STATUS=Stopped");
        EXPECT_EQ(service.finish(), 0) << service.errors();
    }
}

TEST_F(Startup, UnderSystemdATakenPortEndsTheServiceWithAnError) {
    // Hold a port, then ask the service to listen on it.
    const platform::unique_fd holder(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Binding loopback with port 0 lets the kernel choose the port; getsockname then reads the
    // chosen port back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(holder.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder.get(), 1), 0);
    ASSERT_EQ(::getsockname(holder.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    // ntohs turns sin_port from network byte order into the host's.
    const int port = ntohs(address.sin_port);

    notify_socket notify(dir_ + "/notify");
    ASSERT_TRUE(notify.bound());
    program_run service({GATEWAY_PATH},
                        environment({"ZELTGATEWAY_PORT=" + std::to_string(port), "NOTIFY_SOCKET=" + notify.path()}));
    EXPECT_EQ(notify.next_report(), "STATUS=Start pending (check point 1)");
    // READY comes before the failure: the service reports that it runs, then stops with exit code
    // 1064 in its status and process status 1.
    EXPECT_EQ(notify.next_report(), "READY=1\nSTATUS=Running");
    EXPECT_EQ(notify.next_report(), "STATUS=Stopped (exit code 1064)");
    EXPECT_EQ(service.finish(), 1);
}
