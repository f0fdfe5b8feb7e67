#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tracyard {

struct ring_identifier {
    std::string text;            // as typed: it names the ring's objects
    std::uint32_t instance = 0;  // read as a hexadecimal number
};

// The identifier from the logger's arguments (the program path left out).
// They are taken as the command-line text after the program path: each
// preceded by a blank, cut to 259 characters, leading blanks skipped.
// Nothing when what remains holds anything but hexadecimal digits; an
// empty one is accepted.
std::optional<ring_identifier> parse_ring_identifier(const std::vector<std::string>& args);

}  // namespace tracyard
