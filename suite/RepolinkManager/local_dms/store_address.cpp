/*
 * Converts between store addresses and store folders. store_folder_from_address takes an absolute
 * path as it is, or strips and percent-decodes a file URL; store_address_for wraps a folder in a
 * file URL only when a protocol URL would not carry it unchanged.
 */
#include "suite/RepolinkManager/local_dms/store_address.h"

#include <optional>

#include "platform/text/ascii_lower.h"
#include "platform/text/file_url.h"

namespace local_dms {
namespace {

std::optional<int> hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

// Every "%" must be followed by two hex digits: "/a%20b" decodes to "/a b", while "/a%2" at the
// end, "%zz" or "%00" fail the whole decoding.
std::optional<std::string> percent_decoded(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        const auto high = i + 2 < text.size() ? hex_value(text[i + 1]) : std::nullopt;
        const auto low = i + 2 < text.size() ? hex_value(text[i + 2]) : std::nullopt;
        // "%00" is refused because it would put a NUL into the path.
        if (!high || !low || (*high == 0 && *low == 0))
            return std::nullopt;
        decoded += static_cast<char>(*high * 16 + *low);
        i += 2;
    }
    return decoded;
}

}  // namespace

store_result<std::string> store_folder_from_address(std::string_view address) {
    const store_error refused{failure_kind::invalid_argument, "not a store address: \"" + std::string(address) +
                                                                  "\" (an absolute path or a file:// URL)"};
    std::string_view path = address;
    std::optional<std::string> decoded;
    if (platform::ascii_lower<char>(address.substr(0, 7)) == "file://") {
        path = address.substr(7);
        if (platform::ascii_lower<char>(path.substr(0, 10)) == "localhost/")
            path.remove_prefix(9);
        decoded = percent_decoded(path);
        if (!decoded)
            return refused;
        path = *decoded;
    }
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return refused;
    return std::string(path);
}

std::string store_address_for(std::string_view folder) {
    const bool split_by_url = folder.find_first_of("?&") != std::string_view::npos;
    // For example "/home/https-docs" holds "https" and no ":", so it becomes a file URL.
    const bool repaired_by_gateway = folder.find(':') == std::string_view::npos &&
                                     platform::ascii_lower<char>(folder).find("https") != std::string::npos;
    if (!split_by_url && !repaired_by_gateway)
        return std::string(folder);
    return platform::file_url(folder);
}

}  // namespace local_dms
