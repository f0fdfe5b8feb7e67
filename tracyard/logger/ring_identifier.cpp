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
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i)
        line.append(i ? " " : "").append(args[i]);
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
