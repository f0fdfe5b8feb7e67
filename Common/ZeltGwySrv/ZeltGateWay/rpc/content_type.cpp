/*
 * Maps a path's extension to a Content-Type through a small fixed table, searched in order, with
 * "text/plain" for anything it does not list.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/content_type.h"

namespace {

struct extension_type {
    std::string_view extension;
    std::string_view type;
};

constexpr extension_type known_types[] = {
    {"js", "application/javascript"},
    {"gif", "image/gif"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"jpg", "image/jpeg"},
    {"png", "image/png"},
    {"css", "text/css"},
};

}  // namespace

std::string_view content_type(std::string_view path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // For example, "dir.d/file" has its dot before the last slash, so it has no extension; "a."
    // gives an empty extension, which matches no entry.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "text/plain";
    const std::string_view extension = path.substr(dot + 1);
    for (const auto& known : known_types) {
        if (known.extension == extension)
            return known.type;
    }
    return "text/plain";
}
