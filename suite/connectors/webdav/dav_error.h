#pragma once

#include <string>
#include <utility>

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
    corrupt,           // a store whose records contradict each other
    invalid_data,      // a download longer than announced or unlike its recorded hash
    cancelled,         // the caller ended the requests (the person's Cancel)
    failed,            // anything else; the text says what
};

struct dav_error {
    dav_error() = default;
    dav_error(dav_failure kind_, std::string text_, std::string shown_ = {})
        : kind(kind_), text(std::move(text_)), shown(std::move(shown_)) {}

    dav_failure kind = dav_failure::failed;
    std::string text;   // one line for the log; never holds a password
    std::string shown;  // the reason in the person's words, "" when the kind says it
};

template <typename T>
using dav_result = platform::result<T, dav_error>;

}  // namespace webdav
