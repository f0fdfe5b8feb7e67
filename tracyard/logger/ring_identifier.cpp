#include "tracyard/logger/ring_identifier.h"

#include <limits>
#include <string_view>

namespace tracyard {
namespace {

constexpr std::size_t max_identifier = 259;

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<ring_identifier> parse_ring_identifier(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty() || &arg != &args.front())
            line += ' ';
        line += arg;
    }
    std::string_view text(line);
    text = text.substr(0, max_identifier);
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));

    // Too many digits give the largest number, as the C library's
    // conversion does.
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = hex_digit(c);
        if (digit < 0)
            return std::nullopt;
        value = std::min<std::uint64_t>(value * 16 + digit, std::numeric_limits<std::uint32_t>::max());
    }
    return ring_identifier{std::string(text), static_cast<std::uint32_t>(value)};
}

}  // namespace tracyard
