#pragma once

#include <string>
#include <string_view>

#include "suite/RepolinkManager/local_dms/store_error.h"

namespace repolink {

// A document reference as the gateway sends it, the compact JSON object
// {"customer":"7","id":"DB!1000.1","library":"DB"}.
struct document_reference {
    std::string customer;
    std::string id;
    std::string library;
};

// Reads `json` (UTF-8). Anything but an object with the three members as
// strings is invalid_argument; other members are ignored.
local_dms::store_result<document_reference> parse_reference(std::string_view json);

}  // namespace repolink
