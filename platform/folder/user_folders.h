#pragma once

#include <string>

namespace platform {

// A base folder of the user's by the XDG rules: the value of the
// environment variable `variable` (e.g. "XDG_CACHE_HOME") when it is an
// absolute path, else the home folder ($HOME when absolute, else the
// password database's) followed by "/" and `under_home` (e.g. ".cache").
// "" when no home folder is known either.
//   xdg_base_folder("XDG_CONFIG_HOME", ".config")  // "/home/anna/.config"
std::string xdg_base_folder(const char* variable, const char* under_home);

}  // namespace platform
