#pragma once

// For tests of programs with windows: started without a display they must
// say so in one line and end with status 1, never abort as Qt would. Runs
// `argv` once with no display at all and once with a DISPLAY nobody serves
// (WAYLAND_DISPLAY and QT_QPA_PLATFORM unset both times, and restored
// afterwards) and expects "<line_start>, no display: <why>" on standard
// error, nothing on standard output. `scratch` is a folder of the test's.

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_captured.h"

inline void expect_one_line_without_display(const std::vector<std::string>& argv, const std::string& line_start,
                                            const std::string& scratch) {
    const struct {
        const char* name;
        const char* display;  // nullptr: not set
        std::string why;
    } cases[] = {
        {"no display set", nullptr, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"a display nobody serves", ":4711", "could not connect to display :4711"},
    };
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = ::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.display)
            ::setenv("DISPLAY", c.display, 1);
        else
            ::unsetenv("DISPLAY");
        const captured_run run = run_captured(argv, scratch);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, line_start + ", no display: " + c.why + "\n");
        EXPECT_EQ(run.out, "");
    }
    for (const auto& [name, value] : saved) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
}
