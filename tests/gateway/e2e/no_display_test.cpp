// The protocol-URL mode needs a display for its dialogs; without one it
// says so in one line and ends with status 1, never with an abort.
#include <gtest/gtest.h>

#include "tests/support/no_display.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(UrlModeWithoutDisplay, OneLineAndStatusOne) {
    temp_folder dir("nodisplay");
    expect_one_line_without_display({ZELTGATEWAY_PATH, "zeltgateway://CP&LocalDMS&/nowhere?0&DB&1000.1"},
                                    "ZeltGateWay: cannot show the dialogs", dir.path());
}

}  // namespace
