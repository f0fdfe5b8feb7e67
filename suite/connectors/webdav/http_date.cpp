#include "suite/connectors/webdav/http_date.h"

#include <string>

namespace webdav {

std::optional<time_t> parse_http_date(std::string_view text) {
    const std::string copy(text);
    tm parts{};
    const char* end = ::strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    if (!end || *end != '\0')
        return std::nullopt;
    return ::timegm(&parts);
}

}  // namespace webdav
