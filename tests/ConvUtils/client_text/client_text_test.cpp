/*
 * Tests client_text, which escapes control bytes and cuts text at a byte limit with a "[... N more
 * bytes]" mark, and client_texts, which shares one limit among the texts of a record.
 */
#include "ConvUtils/client_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The limit counts bytes as written after escaping, the mark is not counted, and N counts the
// source bytes left over. A cut never splits an escape or a UTF-8 character: "ab\ncd" at 3 keeps
// "ab", because the escaped line break needs two bytes, leaving 3 source bytes. "a" plus a
// three-byte character at 3 keeps only "a", leaving 4.
TEST(ClientText, EscapesControlCharactersAndCutsWithAMark) {
    const struct {
        const char* name;
        std::string text;
        size_t limit;
        std::string written;
    } cases[] = {
        {"plain text stays", "imanage", 100, "imanage"},
        {"quotes, backslashes, percent and UTF-8 stay", "a\"b\\c%s k\xC3\xB6ln", 100, "a\"b\\c%s k\xC3\xB6ln"},
        {"a line break cannot start a line", "a\n[0] forged", 100, "a\\n[0] forged"},
        {"CR and tab", "a\r\tb", 100, "a\\r\\tb"},
        {"other controls in hexadecimal", std::string("\x1b[31m\x01\x7f\0z", 9), 100, "\\x1b[31m\\x01\\x7f\\x00z"},
        {"exactly at the limit", "abcd", 4, "abcd"},
        {"beyond the limit", "abcdef", 4, "abcd[... 2 more bytes]"},
        {"nothing kept", "abc", 0, "[... 3 more bytes]"},
        {"an escape is not split", "ab\ncd", 3, "ab[... 3 more bytes]"},
        {"a character is not split",
         "a\xE2\x82\xAC"
         "b",
         3, "a[... 4 more bytes]"},
        {"a whole character fits",
         "a\xE2\x82\xAC"
         "b",
         4, "a\xE2\x82\xAC[... 1 more bytes]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(client_text(c.text, c.limit), c.written);
    }
}

// Short texts stay whole and the long ones share what is left. At 10, "s" and "d" take 1 byte
// each, leaving 8 for the long text. At 11, "s" takes 1 and the two long texts get 5 each.
TEST(ClientText, TextsOfOneRecordShareTheLimit) {
    const std::string long_text(100, 'x');
    const struct {
        const char* name;
        std::vector<std::string_view> texts;
        size_t limit;
        std::vector<std::string> written;
    } cases[] = {
        {"all fit", {"c", "s", "d"}, 10, {"c", "s", "d"}},
        {"short ones stay whole, the long one takes the rest",
         {long_text, "s", "d"},
         10,
         {std::string(8, 'x') + "[... 92 more bytes]", "s", "d"}},
        {"two long ones split the rest evenly",
         {long_text, "s", long_text},
         11,
         {std::string(5, 'x') + "[... 95 more bytes]", "s", std::string(5, 'x') + "[... 95 more bytes]"}},
        {"escapes count as written", {"\n\n", "s"}, 5, {"\\n\\n", "s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Escapes count at their written size: "\n\n" becomes 4 bytes, and with "s" that fills the
        // limit of 5 exactly.
        EXPECT_EQ(client_texts(c.texts, c.limit), c.written);
    }
}

}  // namespace
