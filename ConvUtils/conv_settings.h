#pragma once

#include <cstdint>
#include <optional>

// The product's per-user settings key, HKEY_CURRENT_USER
// "Software\Zentrik\PDF\V1".
inline constexpr const char16_t* user_settings_key = u"Software\\Zentrik\\PDF\\V1";

// The REG_DWORD `name` under the per-user settings key; nothing when it is
// missing or stored with another type.
std::optional<uint32_t> read_user_dword(const char16_t* name);
