/*
 * Converts between HTTP dates in GMT and seconds since 1970, independent of the local time zone.
 */
#include "suite/connectors/webdav/http_date.h"

#include <cstdio>
#include <string>

namespace webdav {

std::optional<time_t> parse_http_date(std::string_view text) {
    const std::string copy(text);
    tm parts{};
    const char* end = ::strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    // Rejects text with anything left after "GMT".
    if (!end || *end != '\0')
        return std::nullopt;
    // timegm reads the fields as UTC, not as local time.
    return ::timegm(&parts);
}

std::string http_date(time_t seconds) {
    // Names in English whatever the locale, as HTTP has them.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[40];
    // For example, 0 gives "Thu, 01 Jan 1970 00:00:00 GMT", 29 characters, well inside the buffer.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday], parts.tm_mday,
                  months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

}  // namespace webdav
