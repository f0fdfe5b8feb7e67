/*
 * Parses request head lines one at a time into the few facts the gateway uses, and refuses lines
 * that a proxy might read differently. take() checks the whole line for control characters, splits
 * it at the first colon, trims the value and dispatches on a case-insensitive name. A refusal
 * stores its reason through malformed() and returns false. Client text quoted in a reason is cut
 * to max_echo bytes by client_text().
 */
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_head_fields.h"

#include <strings.h>

#include <charconv>

#include "ConvUtils/client_text.h"

namespace {

constexpr std::size_t max_echo = 64;  // of a value, in a problem text

// Only spaces and tabs are stripped, and an all-blank value becomes empty.
std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool same_name(std::string_view name, std::string_view known) {
    // Sizes are compared first, so strncasecmp() never reads past either view.
    return name.size() == known.size() && ::strncasecmp(name.data(), known.data(), known.size()) == 0;
}

bool names_chunked(std::string_view value) {
    constexpr std::string_view chunked = "chunked";
    // "chunked" anywhere in the value counts, in any letter case, so "gzip, Chunked" also sets
    // chunked.
    for (size_t i = 0; i + chunked.size() <= value.size(); ++i) {
        if (::strncasecmp(value.data() + i, chunked.data(), chunked.size()) == 0)
            return true;
    }
    return false;
}

}  // namespace

bool holds_control_character(std::string_view line) {
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
            return true;
    }
    return false;
}

bool http_head_fields::take(std::string_view line) {
    if (holds_control_character(line))
        return malformed("a control character in the header line \"" + client_text(line, max_echo) + "\"");
    const size_t colon = line.find(':');
    // A line without a colon is accepted and ignored rather than treated as malformed.
    if (colon == std::string_view::npos)
        return true;
    const std::string_view name = line.substr(0, colon);
    // "Host : x" (or a folded line) is no Host to us but may be one to
    // someone else.
    if (name.find_first_of(" \t") != std::string_view::npos)
        return malformed("a blank in the field name \"" + client_text(name, max_echo) + "\"");
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (same_name(name, "Content-Length"))
        return take_content_length(value);
    if (same_name(name, "Transfer-Encoding")) {
        // Once any value has named chunked, a later Transfer-Encoding cannot clear it.
        chunked_ = chunked_ || names_chunked(value);
    } else if (same_name(name, "Host")) {
        if (host_)
            return malformed("more than one Host");
        host_ = std::string(value);
    } else if (same_name(name, "X-Forwarded-For")) {
        // A repeated X-Forwarded-For replaces the earlier value.
        forwarded_for_ = value;
    }
    return true;
}

std::optional<std::string_view> http_head_fields::host() const {
    if (!host_)
        return std::nullopt;
    return std::string_view(*host_);
}

bool http_head_fields::take_content_length(std::string_view value) {
    // A list ("5, 5") is what a proxy makes of repeated fields.
    for (size_t start = 0; start <= value.size();) {
        // Each comma-separated item must be plain digits, and each must equal the first length
        // seen, also across repeated fields. "5, 5" gives 5, "5, 6" fails, and "5," fails on its
        // empty last item.
        const size_t comma = std::min(value.find(',', start), value.size());
        const std::string_view item = trimmed(value.substr(start, comma - start));
        start = comma + 1;
        uint64_t length = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), length);
        // An item of digits too large for 64 bits ends with result_out_of_range and end at its
        // last digit, so it passes this check and becomes UINT64_MAX below.
        const bool digits_only = !item.empty() && end == item.data() + item.size() && item.front() != '-';
        if (!digits_only || (error != std::errc() && error != std::errc::result_out_of_range))
            return malformed("Content-Length \"" + client_text(value, max_echo) + "\" is no length");
        if (error == std::errc::result_out_of_range)
            length = UINT64_MAX;
        if (content_length_ && *content_length_ != length)
            return malformed("Content-Length differs: \"" + client_text(value, max_echo) + "\"");
        content_length_ = length;
    }
    return true;
}

bool http_head_fields::malformed(std::string problem) {
    problem_ = std::move(problem);
    return false;
}
