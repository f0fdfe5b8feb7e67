#pragma once

#include <string>

#include "platform/result/result.h"

namespace tracyard {

// The per-user folder that holds every ring's files, made private when it
// is missing: $ZOV_TRACE_DIR, else $XDG_RUNTIME_DIR/zov-trace, else
// /tmp/zov-trace-<uid>. A folder owned by another user is refused.
platform::result<std::string> trace_folder();

}  // namespace tracyard
