#pragma once

#include <string>

#include "platform/result/result.h"

namespace platform {

// Makes `path` a folder that only this user can enter (created with mode
// 0700; missing parents are made as mkdir -p would). An existing folder is
// accepted only when it is a real folder, not a link, and owned by this
// user: otherwise another user could read or plant what we put there. A
// folder of ours with other permissions is set back to 0700.
result<void> make_private_folder(const std::string& path);

// The per-user temporary folder, "${TMPDIR:-/tmp}/zentrik-<uid>/" (with
// its "/" at the end), made private by make_private_folder on every call.
// What the original platform calls the system's temporary folder: names
// such as Report.pdf put there can be neither planted nor read by another
// user. Callers that need a folder of their own for one run make it
// inside (make_private_folder, or mkdtemp).
result<std::string> user_temp_folder();

}  // namespace platform
