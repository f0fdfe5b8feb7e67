#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

// The table of pages that GET answers from a function instead of a file,
// keyed by the exact URI ("/logs"). Filled while the server is assembled,
// only read once it serves, so lookups need no lock.
class dynamic_uri_handler {
public:
    using page_function = std::function<std::string()>;

    // Enters `page` under `uri`, replacing an earlier entry.
    void add(const std::string& uri, page_function page);

    // The page's body for `uri` (compared byte by byte), or nothing when no
    // page is entered under it. Whatever the page function throws passes on.
    std::optional<std::string> render(const std::string& uri) const;

private:
    std::map<std::string, page_function> pages_;
};
