/*
 * Tests for platform::sandboxed_argv, which wraps a command in a bwrap invocation. Each test
 * builds that argument list, starts it with platform::spawn, waits with wait_for_exit, and then
 * checks the exit status and the files the command left on the host. The fixture prepares a temp
 * folder holding a profile folder, an output folder, a document and a secret file beside it. run()
 * sends the stderr of both bwrap and the script into one file, which errors() reads back.
 * processes_running scans /proc so a test can see the sandboxed program from outside.
 */
#include "platform/sandbox/sandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fd/unique_fd.h"
#include "platform/process/process.h"
#include "tests/support/counting_listener.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Passed to sandboxed_argv as the launcher, so the sandbox tests need bwrap installed at this
// path.
constexpr char bwrap[] = "/usr/bin/bwrap";

// The pids of the processes whose arguments are exactly `argv`.
std::vector<pid_t> processes_running(const std::vector<std::string>& argv) {
    // /proc/<pid>/cmdline ends each argument with a NUL, so argv joined the same way matches by
    // one string comparison; {"/bin/sh", "-c"} becomes "/bin/sh\0-c\0".
    std::string wanted;
    for (const std::string& arg : argv)
        wanted += arg + '\0';
    std::vector<pid_t> found;
    std::error_code error;
    // The error_code overload leaves the loop empty, not throwing, when /proc cannot be listed.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        // Only all-digit entries are process folders; names such as "self" are skipped.
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            read_whole_file(entry.path() / "cmdline") == wanted)
            found.push_back(std::stoi(name));
    }
    return found;
}

class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        // Both folders must exist before a run; AMissingPathIsBwrapsOwnOneLineFailure shows bwrap
        // refuses to start when one is missing.
        fs::create_directories(profile_);
        fs::create_directories(output_);
        std::ofstream(document_) << "document text\n";
        // The secret sits in the same folder as the document, so a case can check that only the
        // document is exposed, not its folder.
        std::ofstream(secret_) << "secret\n";
    }

    // Runs `script` with /bin/sh in the sandbox; its exit status.
    int run(const std::string& script, const std::vector<std::string>& read_only = {}) {
        // read_only names extra host paths the sandbox may see but not change.
        const auto argv = platform::sandboxed_argv(
            bwrap, {.profile = profile_, .document = document_, .output = output_, .read_only = read_only},
            {"/bin/sh", "-c", script});
        // Truncated on each run, so errors() shows only the last run's messages.
        const platform::unique_fd errors(
            ::open((folder_.path() + "/errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        const auto pid = platform::spawn(argv, platform::spawn_options{.stderr_fd = errors.get()});
        EXPECT_TRUE(pid.ok()) << pid.error().text();
        // -1 on a failed spawn or wait makes the caller's comparison with 0 fail as well.
        if (!pid.ok())
            return -1;
        const auto status = platform::wait_for_exit(pid.value());
        return status.ok() ? status.value() : -1;
    }
    std::string errors() const { return read_whole_file(folder_.path() + "/errors"); }

    temp_folder folder_{"sandbox"};
    const std::string profile_ = folder_.path() + "/profile";
    const std::string output_ = folder_.path() + "/out";
    const std::string document_ = folder_.path() + "/document.txt";
    const std::string secret_ = folder_.path() + "/secret.txt";
};

TEST_F(Sandbox, SeesOnlyItsOwnPathsAndTheSystem) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/root";
    // mkstemp fills in the XXXXXX, making a real host /tmp file that the sandbox's own /tmp must
    // not show.
    char host_tmp[] = "/tmp/sandbox-host-XXXXXX";
    const platform::unique_fd host_file(::mkstemp(host_tmp));
    ASSERT_TRUE(host_file.valid());
    ::setenv("SANDBOX_TEST_TOKEN", "leaked", 1);
    ::setenv("LC_MESSAGES", "C.UTF-8", 1);

    const struct {
        const char* name;
        std::string script;  // exits 0 when the sandbox behaves
    } cases[] = {
        {"reads the document", "grep -q 'document text' " + document_},
        {"cannot change the document", "! (echo more >> " + document_ + ") 2>/dev/null"},
        {"writes its output folder, starting in it", "[ \"$(pwd)\" = " + output_ + " ] && echo made > made.txt"},
        {"writes its profile, its HOME", "[ \"$HOME\" = " + profile_ + " ] && echo kept > \"$HOME/kept.txt\""},
        {"sees nothing else of the caller's folder", "! test -e " + secret_ + " && ! ls " + folder_.path() + "/errors"},
        {"sees nothing of the home folder", "! test -e " + home + "/."},
        {"has a /tmp of its own", std::string("! test -e ") + host_tmp + " && echo t > /tmp/t"},
        {"has the system's programs and fonts", "test -x /usr/bin/env && test -d /etc/fonts && test -x /bin/sh"},
        {"gets the locale but no other variable", "[ -z \"$SANDBOX_TEST_TOKEN\" ] && [ \"$LC_MESSAGES\" = C.UTF-8 ]"},
        {"sees none of the host's processes", "! test -e /proc/" + std::to_string(::getpid())},
        {"holds no capabilities", "grep -q '^CapEff:[[:space:]]*0*$' /proc/self/status"},
    };
    // Every case runs in a fresh sandbox, and SCOPED_TRACE names the one that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.script), 0) << errors();
    }
    ::unsetenv("SANDBOX_TEST_TOKEN");
    ::unsetenv("LC_MESSAGES");
    ::unlink(host_tmp);

    // Writes made inside must reach the host's output and profile folders, and the document must
    // be left unchanged.
    EXPECT_EQ(read_whole_file(output_ + "/made.txt"), "made\n");
    EXPECT_EQ(read_whole_file(profile_ + "/kept.txt"), "kept\n");
    EXPECT_EQ(read_whole_file(document_), "document text\n");
}

TEST_F(Sandbox, ReachesNoListenerOfTheHost) {
    const counting_listener listener;
    const std::string port = std::to_string(listener.port());
    // bash's /dev/tcp connects without any other program; as a control the
    // same line outside the sandbox does reach the listener.
    const std::string connect = "bash -c 'echo hello > /dev/tcp/127.0.0.1/" + port + "' 2>/dev/null";

    // Inside, the connection fails and the listener counts nothing.
    EXPECT_NE(run(connect), 0);
    EXPECT_EQ(listener.connections(), 0);

    EXPECT_EQ(std::system(connect.c_str()), 0);
    // Waits up to 500 × 10 ms = 5 s, since the listener may count the control connection a little
    // after the command returns.
    for (int i = 0; i < 500 && listener.connections() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(listener.connections(), 1);
}

TEST_F(Sandbox, RunsAProgramFromOutsideUsrOnlyReadable) {
    const std::string tool = folder_.path() + "/tool";
    std::ofstream(tool) << "#!/bin/sh\necho tool ran > tool.txt\n";
    // owner_all (0700) makes the script executable by its owner alone.
    fs::permissions(tool, fs::perms::owner_all);

    // Named in read_only, the tool runs and writes tool.txt into the output folder, its working
    // folder, but cannot append to itself.
    EXPECT_EQ(run(tool + " && ! (echo changed >> " + tool + ") 2>/dev/null", {tool}), 0) << errors();
    EXPECT_EQ(read_whole_file(output_ + "/tool.txt"), "tool ran\n");
    EXPECT_NE(run(tool), 0) << "a program not named is not there";
}

TEST_F(Sandbox, EndsWhenTheProcessThatStartedItDies) {
    // Only the sandboxed program has exactly these arguments: bwrap and the
    // parent carry more (bwrap sets up its end with the parent a moment
    // after it starts).
    const std::vector<std::string> looping = {"/bin/sh", "-c", "while :; do sleep 1; done",
                                              "sandbox-test-" + std::to_string(::getpid())};
    auto inner = platform::sandboxed_argv(bwrap, {.profile = profile_, .output = output_}, looping);
    // A parent that starts bwrap and waits: killing it must end the sandbox.
    inner.insert(inner.begin(), {"/bin/sh", "-c", "\"$@\" & wait", "parent"});
    const auto parent = platform::spawn(inner);
    ASSERT_TRUE(parent.ok()) << parent.error().text();
    // Polls for up to 1000 × 10 ms = 10 s until the looping program appears in /proc.
    for (int i = 0; i < 1000 && processes_running(looping).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(processes_running(looping).empty()) << "the sandboxed program did not start";

    // SIGKILL gives the parent shell no chance to pass anything on, so the sandbox must end by
    // itself.
    ASSERT_EQ(::kill(parent.value(), SIGKILL), 0);
    (void)platform::wait_for_exit(parent.value());

    // Allows another 10 s for the looping program to disappear.
    for (int i = 0; i < 1000 && !processes_running(looping).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(processes_running(looping).empty());
}

TEST_F(Sandbox, AMissingPathIsBwrapsOwnOneLineFailure) {
    // With the output folder gone, bwrap cannot set up its mount and exits 1 with a message
    // starting "bwrap: ".
    fs::remove_all(output_);
    EXPECT_EQ(run("true"), 1);
    EXPECT_TRUE(errors().starts_with("bwrap: ")) << errors();
}

}  // namespace
