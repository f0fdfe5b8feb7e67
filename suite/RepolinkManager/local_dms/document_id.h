#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "suite/RepolinkManager/local_dms/store_error.h"

namespace local_dms {

// Names one document version: "LIBRARY!NUMBER.VERSION", for example
// "DB!1000.2". Without the version part ("DB!1000") it names the latest
// version of the document.
struct document_id {
    std::string library;
    int64_t number = 0;
    int64_t version = 0;  // 0: the latest

    // "LIBRARY!NUMBER.VERSION", or "LIBRARY!NUMBER" for the latest.
    std::string text() const;

    bool operator==(const document_id&) const = default;
};

// Reads an id as written above. NUMBER and VERSION are decimal digits
// (VERSION from 1); anything else, or a library name that
// valid_library_name() refuses, is invalid_argument.
store_result<document_id> parse_document_id(std::string_view text);

// Library names: 1 to 64 letters, digits, "_", "-" and ".", so a name can
// never take a "!", "?" or "&" that would split ids and protocol URLs.
bool valid_library_name(std::string_view name);

}  // namespace local_dms
