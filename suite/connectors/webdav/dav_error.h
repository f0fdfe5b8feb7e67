#pragma once

#include <string>

#include "platform/result/result.h"

namespace webdav {

// What kind of failure a WebDAV store operation met; the connector turns
// each kind into its HRESULT, zdms into a message.
enum class dav_failure {
    not_found,         // 404, or no such library, document or version
    access_denied,     // 401/403, or a credentials file that is refused
    unreachable,       // no connection to the server
    tls,               // the certificate or the handshake failed
    timed_out,         // the whole request took longer than allowed
    no_space,          // 507
    invalid_argument,  // a malformed URL, id, name or text
    name_too_long,     // a document's file name would not fit a file system
    corrupt,           // content that does not match its recorded hash
    failed,            // anything else; the text says what
};

struct dav_error {
    dav_failure kind = dav_failure::failed;
    std::string text;  // one line; never holds a password
};

template <typename T>
using dav_result = platform::result<T, dav_error>;

}  // namespace webdav
