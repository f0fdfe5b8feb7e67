#pragma once

#include <string>

namespace platform {

// The two hives of the store.
enum class registry_hive { current_user, local_machine };

// The database file of `hive`:
//   current user:  ${XDG_CONFIG_HOME:-$HOME/.config}/zentrik/registry/HKCU.db
//   local machine: /etc/zentrik/registry/HKLM.db
// When ZENTRIK_REGISTRY_DIR is set (and not empty) both live in that folder
// as HKCU.db and HKLM.db. Read from the environment on every call.
std::string hive_path(registry_hive hive);

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
const char* hive_name(registry_hive hive);

}  // namespace platform
