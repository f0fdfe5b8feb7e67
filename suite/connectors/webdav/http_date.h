#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace webdav {

// An HTTP date ("Thu, 17 Dec 2026 08:20:11 GMT", as Date and
// getlastmodified carry it) as seconds since 1970; nullopt when it is not one.
std::optional<time_t> parse_http_date(std::string_view text);

// `seconds` since 1970 as such a date.
std::string http_date(time_t seconds);

}  // namespace webdav
