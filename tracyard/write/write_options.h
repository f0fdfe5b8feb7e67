#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result/result.h"

namespace tracyard {

// What `tracyard-write` was asked to do.
struct write_options {
    std::string log_path;
    std::optional<std::string> join_ring;   // join this ring instead of starting one
    std::optional<std::uint32_t> instance;  // default: the process id
    std::optional<std::string> logger;      // default: Tracyard beside this program
    std::optional<std::string> input;       // default: standard input
    bool numbered = false;                  // lines are "NUMBER TEXT"
};

inline constexpr const char* write_usage =
    "usage: tracyard-write [--join RING_ID] [--instance HEX] [--logger PROGRAM] [--input FILE] [--numbered] LOG_PATH";

platform::result<write_options, std::string> parse_write_options(const std::vector<std::string>& args);

// One input line as a row: its number when the lines are numbered, and its
// text with the line end every row carries.
struct input_row {
    std::optional<std::int32_t> sequence;
    std::u16string text;
};
platform::result<input_row, std::string> parse_input_line(const std::string& line, bool numbered);

}  // namespace tracyard
