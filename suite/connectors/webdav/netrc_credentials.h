#pragma once

// Logins for WebDAV servers, from a netrc file of the user's:
//   machine dms.example.com login anna password s3cret
// The file is refused unless it belongs to the user and nobody else may
// read or write it (mode 0600 or 0400): it holds passwords in the clear.

#include <optional>
#include <string>
#include <string_view>

#include "suite/connectors/webdav/dav_error.h"

namespace webdav {

struct credentials {
    std::string login;
    std::string password;  // never logged, never part of an error text
};

// ${XDG_CONFIG_HOME:-~/.config}/zentrik/webdav.netrc; "" when there is no
// home folder either.
std::string netrc_path();

// The entry whose machine is `host` (the host as written in the URL,
// without port; letter case ignored). nullopt when the file does not exist
// or has no such entry: then no credentials are sent. A "default" entry
// never counts. access_denied when
// the file is refused (another owner, readable or writable by others, not
// a regular file).
dav_result<std::optional<credentials>> read_credentials(const std::string& path, std::string_view host);

// The same for the text of a netrc file (tokens separated by white space;
// "machine", "default", "login", "password", "account"; a "macdef"
// definition runs to the next empty line).
std::optional<credentials> find_credentials(std::string_view netrc, std::string_view host);

}  // namespace webdav
