#include "tracyard/logger/ring_identifier.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

namespace tracyard {
namespace {

constexpr std::size_t max_identifier = 259;

}  // namespace

std::optional<ring_identifier> parse_ring_identifier(const std::vector<std::string>& args) {
    // What follows the program path on the command line, the blank before
    // the first argument included: it counts towards the 259 characters.
    std::string line;
    for (const std::string& arg : args)
        line.append(" ").append(arg);
    std::string_view text(line);
    text = text.substr(0, max_identifier);
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));

    if (text.find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos)
        return std::nullopt;
    // Too many digits give the largest number, as the C library's
    // conversion does; no digits give 0.
    std::uint32_t value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value, 16).ec == std::errc::result_out_of_range)
        value = std::numeric_limits<std::uint32_t>::max();
    return ring_identifier{std::string(text), value};
}

}  // namespace tracyard
