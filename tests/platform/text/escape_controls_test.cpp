/*
 * Checks that escape_controls leaves well-formed UTF-8 alone but writes C0 controls, DEL and C1
 * controls as \xNN of their code point, and each byte of an ill-formed sequence as \xNN of that
 * byte. So a C1 control takes two UTF-8 bytes but gives one escape. Overlong forms and encoded
 * surrogates count as ill-formed, and existing backslashes are not escaped.
 */
#include "platform/text/escape_controls.h"

#include <gtest/gtest.h>

#include <string>

TEST(EscapeControlsTest, ControlCharactersAndBrokenBytesBecomeHexAndTheRestStays) {
    struct example {
        const char* what;
        std::string in;
        std::string out;
    };
    // Escapes use upper-case hex digits, as \x1B shows.
    const example examples[] = {
        {"plain text", "Report 2024 (DB!1000.1)", "Report 2024 (DB!1000.1)"},
        {"letters of other scripts", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x84",
         "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x84"},
        {"a clear-screen sequence", "Report\x1b[2J", "Report\\x1B[2J"},
        {"a title-setting OSC", "a\x1b]0;pwned\x07z", "a\\x1B]0;pwned\\x07z"},
        {"a forged second line", "x\nZeltGateWay: all documents stored\r", "x\\x0AZeltGateWay: all documents stored\\x0D"},
        {"a tab and NUL", std::string("a\tb\0c", 5), "a\\x09b\\x00c"},
        {"DEL", "a\x7f", "a\\x7F"},
        {"C1 CSI and NEL as UTF-8", "a\xC2\x9B" "31mb\xC2\x85", "a\\x9B31mb\\x85"},
        {"the first printable after C1 stays", "\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},
        {"a lone 8-bit CSI byte", "a\x9b" "31m", "a\\x9B31m"},
        {"a cut sequence", "a\xE6\x97", "a\\xE6\\x97"},
        {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"a UTF-8 surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"backslashes stay", "C:\\x41", "C:\\x41"},
        {"empty", "", ""},
    };
    for (const auto& e : examples) {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(platform::escape_controls(e.in), e.out);
    }
}
