#pragma once

#include <string>
#include <utility>

#include "platform/result/result.h"

namespace local_dms {

// What kind of failure a store operation met; the connector turns each kind
// into its HRESULT, zdms into a message and an exit status.
enum class failure_kind {
    not_found,         // no such store, library, document, version or file
    invalid_argument,  // a malformed id, name or text
    name_too_long,     // a document's file name would not fit a file system
    corrupt,           // a damaged catalogue or content file
    access_denied,     // the file system refused
    no_space,          // the disk or quota is full
    failed,            // anything else; the text says what
};

struct store_error {
    store_error() = default;
    store_error(failure_kind kind_, std::string text_, std::string shown_ = {})
        : kind(kind_), text(std::move(text_)), shown(std::move(shown_)) {}

    failure_kind kind = failure_kind::failed;
    std::string text;   // one line naming the call or the thing that failed
    std::string shown;  // the reason in the person's words, "" when the kind says it
};

template <typename T>
using store_result = platform::result<T, store_error>;

// The kind that fits a failed system call's errno.
store_error from_sys(const platform::sys_error& error);

}  // namespace local_dms
