/*
 * Table-driven checks of parse_ring_identifier: the arguments must read as one text of hexadecimal
 * digits, which is kept as typed while its value becomes the instance. No argument or an empty one
 * gives an empty text and instance 0, leading blanks are skipped, more than 8 digits saturate at
 * 0xFFFFFFFF, and anything past 259 characters is cut off, the blank after the program path
 * counting as one of them.
 */
#include "tracyard/logger/ring_identifier.h"

#include <gtest/gtest.h>

namespace {

TEST(RingIdentifier, AcceptsOnlyHexadecimalDigitsAndKeepsThemAsTyped) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::optional<std::string> text;
        std::uint32_t instance;
    } cases[] = {
        {"mixed case", {"1a2B"}, "1a2B", 0x1A2B},
        {"no argument", {}, "", 0},
        {"empty argument", {""}, "", 0},
        {"leading blanks skipped", {" \t12"}, "12", 0x12},
        {"too many digits saturate", {"123456789"}, "123456789", 0xFFFFFFFF},
        {"prefix 0x", {"0x12"}, std::nullopt, 0},
        {"trailing blank", {"12 "}, std::nullopt, 0},
        {"two arguments are one text with a blank", {"12", "34"}, std::nullopt, 0},
        {"sign", {"-12"}, std::nullopt, 0},
        {"not hexadecimal", {"12g"}, std::nullopt, 0},
        {"junk past 259 characters is cut off", {std::string(259, 'a') + "zz"}, std::string(258, 'a'), 0xFFFFFFFF},
        {"the blank after the program path is one of the 259",
         {std::string(258, 'a') + "z"},
         std::string(258, 'a'),
         0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = tracyard::parse_ring_identifier(c.args);
        ASSERT_EQ(id.has_value(), c.text.has_value());
        if (!id)
            continue;
        EXPECT_EQ(id->text, *c.text);
        EXPECT_EQ(id->instance, c.instance);
    }
}

}  // namespace
