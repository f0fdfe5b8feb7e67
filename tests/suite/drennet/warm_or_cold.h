#pragma once

// For drennet's tests on the real office: the test's parameter chooses the
// resident converter (true) or the cold road; each test has a temporary
// folder, TMPDIR and registry of its own, and a resident converter of its
// own (its runtime folder), ended when the test ends.

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/registry/registry_value.h"
#include "tests/support/temp_registry.h"
#include "tests/support/process_ended.h"
#include "tests/support/run_captured.h"
#include "tests/support/temp_folder.h"

class WarmOrCold : public ::testing::TestWithParam<bool> {
protected:
    explicit WarmOrCold(const std::string& name) : folder_(name) {}

    void SetUp() override {
        std::filesystem::create_directories(tmpdir_);
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        ::setenv("TMPDIR", tmpdir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        temp_registry::store(platform::registry_hive::current_user, settings_key, u"ResidentConverter",
                             platform::dword_value(GetParam() ? 1 : 0));
    }
    void TearDown() override {
        end_server();
        ::unsetenv("TMPDIR");
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    // Ends this test's resident converter, if one runs, and waits for it.
    void end_server() {
        const captured_run run = run_captured({DRENNET_PATH, "/status"}, folder_.path());
        std::smatch match;
        if (!std::regex_search(run.out, match, std::regex(R"(^drennet-server (\d+):)")))
            return;
        const pid_t server = std::stoi(match[1]);
        ::kill(server, SIGTERM);
        for (int i = 0; i < 3000 && !process_ended(server); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    static constexpr char16_t settings_key[] = u"Software\\Zentrik\\PDF\\V1";
    temp_folder folder_;
    temp_registry registry_;
    const std::string tmpdir_ = folder_.path() + "/tmp";
    const std::string runtime_ = folder_.path() + "/run";
};
