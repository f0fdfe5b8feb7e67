#pragma once

// For tests: a private D-Bus session bus (dbus-daemon) for the life of the
// object, optionally with the test notification service on it, so runs
// never meet the desktop's bus or another test's.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_run.h"

extern char** environ;

class session_bus {
public:
    // The bus listens on a socket inside `folder`.
    explicit session_bus(const std::string& folder) {
        daemon_ = std::make_unique<program_run>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1",
                                     "--address=unix:path=" + folder + "/bus"},
            environment({}), std::chrono::hours(1));
        address_ = daemon_->next_output_line();
        EXPECT_FALSE(address_.empty()) << "dbus-daemon did not start: " << daemon_->errors();
    }

    // The value for DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }

    // Starts the test notification service, recording into `record` and
    // answering each notification as `answer` says ("close", "open",
    // "keep"); returns once it owns its name.
    void serve_notifications(const std::string& record, const std::string& answer) {
        service_ =
            std::make_unique<program_run>(std::vector<std::string>{NOTIFICATION_SERVER_PATH, record, answer},
                                          environment({"DBUS_SESSION_BUS_ADDRESS=" + address_}), std::chrono::hours(1));
        EXPECT_EQ(service_->next_output_line(), "ready") << service_->errors();
    }

private:
    static std::vector<std::string> environment(const std::vector<std::string>& more) {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable; ++variable)
            if (std::string(*variable).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0)
                variables.push_back(*variable);
        variables.insert(variables.end(), more.begin(), more.end());
        return variables;
    }

    std::unique_ptr<program_run> daemon_;
    std::unique_ptr<program_run> service_;  // goes first: it talks to the bus
    std::string address_;
};
