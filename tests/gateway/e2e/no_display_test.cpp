// The protocol-URL mode needs a display for its dialogs; without one it
// says so in one line and ends with status 1, never with an abort.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "tests/support/run_captured.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(UrlModeWithoutDisplay, OneLineAndStatusOne) {
    temp_folder dir("nodisplay");
    const struct {
        const char* name;
        const char* display;  // nullptr: not set
        const char* line;
    } cases[] = {
        {"no display set", nullptr,
         "ZeltGateWay: cannot show the dialogs, no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
        {"a display nobody serves", ":4711",
         "ZeltGateWay: cannot show the dialogs, no display: could not connect to display :4711\n"},
    };
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.display)
            ::setenv("DISPLAY", c.display, 1);
        else
            ::unsetenv("DISPLAY");
        const captured_run run =
            run_captured({ZELTGATEWAY_PATH, "zeltgateway://CP&LocalDMS&/nowhere?0&DB&1000.1"}, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
