/*
 * Keeps page functions in a map by URI; render calls the matching function on every request, so
 * each page is built anew.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/dynamic_uri_handler.h"

#include <utility>

void dynamic_uri_handler::add(const std::string& uri, page_function page) {
    pages_[uri] = std::move(page);
}

std::optional<std::string> dynamic_uri_handler::render(const std::string& uri) const {
    const auto found = pages_.find(uri);
    if (found == pages_.end())
        return std::nullopt;
    return found->second();
}
