#pragma once

#include <string>
#include <string_view>

namespace platform {

// The two hives of the store.
enum class registry_hive {
    current_user,
    local_machine
};

// The database file of `hive`:
//   current user:  ${XDG_CONFIG_HOME:-$HOME/.config}/zentrik/registry/HKCU.db
//   local machine: /etc/zentrik/registry/HKLM.db
// When ZENTRIK_REGISTRY_DIR is set (and not empty) both live in that folder
// as HKCU.db and HKLM.db. Read from the environment on every call.
std::string hive_path(registry_hive hive);

// The key at `path` (pieces joined by single backslashes) as messages and
// listings show it: "HKEY_CURRENT_USER\Software\Zentrik"; the root alone
// is "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
std::string key_display_name(registry_hive hive, std::u16string_view path);

}  // namespace platform
