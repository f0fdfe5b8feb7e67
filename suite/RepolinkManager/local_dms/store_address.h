#pragma once

// A store's server address, as protocol URLs and the connector carry it:
// the store folder's absolute path, or a file:// URL of it.

#include <string>
#include <string_view>

#include "suite/RepolinkManager/local_dms/store_error.h"

namespace local_dms {

// The folder `address` names: an absolute path as it is, or a
// "file:///path" or "file://localhost/path" URL with its %XX escapes
// decoded. Anything else is invalid_argument.
store_result<std::string> store_folder_from_address(std::string_view address);

// The address to put into a protocol URL for the absolute path `folder`:
// the path itself when the URL grammar keeps it as it is, else (a "?" or
// "&" in it, or the letters "https" without a ":", which the gateway's
// scheme repair would change) a file:// URL with every byte but letters,
// digits, "-._~/" escaped.
std::string store_address_for(std::string_view folder);

}  // namespace local_dms
