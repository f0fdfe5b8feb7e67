#pragma once

#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace platform {

// Reads the regular file `relative` below `folder` whole. The path is
// resolved by the kernel strictly beneath `folder` (openat2 with
// RESOLVE_BENEATH): "..", absolute symbolic links and links that lead out
// of the folder fail with EXDEV instead of being followed, so an outside
// request can never reach a file elsewhere. Leading "/" of `relative` are
// dropped ("/a/b" and "a/b" name the same file). Anything but a regular
// file (a folder, a FIFO, a device) fails with EISDIR or EINVAL.
// Needs Linux 5.6 or later.
result<std::string> read_file_beneath(const std::string& folder, std::string_view relative);

}  // namespace platform
