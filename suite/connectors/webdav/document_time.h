#pragma once

#include <chrono>
#include <map>
#include <string>

#include "suite/connectors/webdav/dav_client.h"

namespace webdav {

// The time the requests for one document may still take: WebDAVTimeoutSeconds
// for all of them together, however many calls they come in (its
// properties, its selection, its download), so a slow server costs a
// document that long at most. A document is named by its server and the
// id the caller gives; the version a selection found names it as well.
class document_time {
public:
    // While it lives, the requests of `client` share what is left of
    // `document`'s time; what they took is counted when it ends.
    class spending {
    public:
        spending(document_time& owner, dav_client& client, std::string document);
        ~spending();
        spending(const spending&) = delete;
        spending& operator=(const spending&) = delete;

    private:
        document_time& owner_;
        dav_client& client_;
        std::string document_;
        std::chrono::steady_clock::time_point start_;
    };

    // `alias` names the same document as `document` from now on.
    void same_document(const std::string& alias, const std::string& document);

private:
    std::string named(const std::string& document) const;

    std::map<std::string, std::chrono::steady_clock::duration> spent_;
    std::map<std::string, std::string> aliases_;
};

}  // namespace webdav
