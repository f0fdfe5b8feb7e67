#pragma once

// A fresh trace folder and log path per test, and ways to wait for the
// logger process and for what it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"
#include "tests/tracyard/log_notices.h"
#include "tracyard/writer/trace_writer.h"

class LoggerFixture : public ::testing::Test {
protected:
    static constexpr auto patience = std::chrono::seconds(30);

    void SetUp() override { ::setenv("ZOV_TRACE_DIR", trace_dir_.c_str(), 1); }

    platform::result<tracyard::trace_writer> start_writer(std::uint32_t instance) {
        return tracyard::trace_writer::start(TRACYARD_PATH, instance, log_path_);
    }

    // Looks every millisecond whether `done()` holds; false when it still
    // does not once the patience has run out.
    template <typename Done>
    static bool eventually(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The child's exit status; a child that does not end in time is killed
    // and fails the test.
    static int wait_exit(pid_t pid) {
        int status = 0;
        if (!eventually([&] { return ::waitpid(pid, &status, WNOHANG) != 0; })) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "process " << pid << " did not end";
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string log() const { return read_whole_file(log_path_); }

    // The logger closes its file whenever it is idle, so what it took
    // shows up soon after.
    bool wait_for_log(const std::string& text) const {
        return eventually([&] { return log().find(text) != std::string::npos; });
    }

    // Files left in the trace folder.
    std::vector<std::string> trace_files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(trace_dir_))
            names.push_back(entry.path().filename().string());
        return names;
    }

    temp_folder folder_{"tracyard"};
    const std::string dir_ = folder_.path();
    const std::string trace_dir_ = dir_ + "/trace";
    std::string log_path_ = dir_ + "/log.txt";
};
