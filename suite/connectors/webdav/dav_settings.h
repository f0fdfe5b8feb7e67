#pragma once

// The WebDAV connector's settings, values under Software\Zentrik\PDF\V1:
// the user's, else the machine's.

#include <chrono>
#include <string>

namespace webdav {

struct dav_settings {
    std::string ca_file;                        // REG_SZ "WebDAVCAFile": PEM certificates trusted besides the system's
    std::chrono::seconds request_timeout{120};  // REG_DWORD "WebDAVTimeoutSeconds": a whole request
    static constexpr std::chrono::seconds connect_timeout{10};  // the TCP connection and the TLS handshake
};

dav_settings read_dav_settings();

}  // namespace webdav
