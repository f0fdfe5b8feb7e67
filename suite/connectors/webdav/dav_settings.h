#pragma once

// The WebDAV connector's settings, values under Software\Zentrik\PDF\V1:
// the user's, else the machine's; the list of servers is both together.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "suite/connectors/webdav/dav_error.h"

namespace webdav {

struct dav_settings {
    std::string ca_file;                        // REG_SZ "WebDAVCAFile": PEM certificates trusted besides the system's
    std::chrono::seconds request_timeout{120};  // REG_DWORD "WebDAVTimeoutSeconds": a whole request
    static constexpr std::chrono::seconds connect_timeout{10};  // the TCP connection and the TLS handshake
    // The collections the login from the credentials file may go to:
    // REG_MULTI_SZ "WebDAVServers" of the machine and of the user, and
    // REG_SZ "WebDAVServer". Any other server is asked without it.
    std::vector<std::string> servers;
    // REG_DWORD "MaxDocumentMiB": the most a download may bring when the
    // server announced no length.
    int64_t max_document_bytes = int64_t{2048} << 20;
};

dav_settings read_dav_settings();

// Adds the collection URL `url` (as parse_collection_url writes it) to the
// user's "WebDAVServers", unless it is there already.
dav_result<void> list_server(std::string_view url);

}  // namespace webdav
