#pragma once

#include <string>

#include "platform/fd/unique_fd.h"
#include "platform/result/result.h"

namespace platform {

// Opens the file at `path` for reading only when it is a regular file: a
// symbolic link as its last part is not followed (ELOOP), a FIFO or a
// device is not waited on (opened without blocking) and fails with EINVAL,
// as does a folder. For files another program left where it should have
// left a plain file: what is read is then what was there, not something a
// link points to.
result<unique_fd> open_regular_file(const std::string& path);

}  // namespace platform
