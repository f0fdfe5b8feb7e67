#pragma once

#include <string>

#include "platform/result/result.h"

namespace platform {

// Makes `path` a folder that only this user can enter (created with mode
// 0700; missing parents are made as mkdir -p would). An existing folder is
// accepted only when it is a real folder, not a link, and owned by this
// user: otherwise another user could read or plant what we put there.
result<void> make_private_folder(const std::string& path);

}  // namespace platform
