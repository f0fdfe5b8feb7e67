/*
 * Turns document ids to and from their "LIBRARY!NUMBER.VERSION" text. parse_document_id splits at
 * the first "!" and the first dot after it, then checks the library with valid_library_name() and
 * each number with decimal(). text() writes the same form back and leaves out the version when it
 * is 0.
 */
#include "suite/RepolinkManager/local_dms/document_id.h"

#include <optional>

namespace local_dms {
namespace {

constexpr size_t max_library_name = 64;
// Eighteen digits reach at most 999,999,999,999,999,999, below the int64_t maximum of about
// 9.22e18, so the running value in decimal() cannot overflow.
constexpr size_t max_digits = 18;  // every such number fits int64_t

std::optional<int64_t> decimal(std::string_view digits) {
    // Empty text and any sign are refused, but leading zeros pass, so "007" reads as 7.
    if (digits.empty() || digits.size() > max_digits)
        return std::nullopt;
    int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool library_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

}  // namespace

std::string document_id::text() const {
    std::string id = library + "!" + std::to_string(number);
    if (version != 0)
        id += "." + std::to_string(version);
    return id;
}

bool valid_library_name(std::string_view name) {
    if (name.empty() || name.size() > max_library_name)
        return false;
    for (const char c : name) {
        if (!library_char(c))
            return false;
    }
    return true;
}

store_result<document_id> parse_document_id(std::string_view text) {
    const store_error malformed{failure_kind::invalid_argument,
                                "not a document id: \"" + std::string(text) + "\" (LIBRARY!NUMBER.VERSION)"};
    // Only the first "!" splits: "A!B!1" gives library "A" and rest "B!1", which decimal() then
    // refuses.
    const size_t bang = text.find('!');
    if (bang == std::string_view::npos || !valid_library_name(text.substr(0, bang)))
        return malformed;
    const std::string_view rest = text.substr(bang + 1);
    const size_t dot = rest.find('.');
    // With no dot, substr(0, npos) takes all of rest, so "DB!1000" gives number 1000 and version
    // 0.
    const auto number = decimal(rest.substr(0, dot));
    if (!number)
        return malformed;
    document_id id{std::string(text.substr(0, bang)), *number, 0};
    if (dot != std::string_view::npos) {
        const auto version = decimal(rest.substr(dot + 1));
        // A version of 0 would mean the latest, so "DB!1000.0" is malformed; so is "DB!1000.",
        // whose empty version part decimal() refuses.
        if (!version || *version == 0)
            return malformed;
        id.version = *version;
    }
    return id;
}

}  // namespace local_dms
