#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The dialogs' remembered values: REG_DWORD values under HKEY_CURRENT_USER
// "Software\Zentrik\PDF\V1\" followed by the settings subkey the caller
// names ("iManage" in the gateway).

// Remembered choices, shared by the merge-and-sort and how-to-save dialogs.
inline constexpr char16_t value_do_merge[] = u"do_merge";
inline constexpr char16_t value_how_to_save[] = u"how_to_save";
inline constexpr char16_t value_saver_new_related[] = u"saver_new_related";

// "Software\Zentrik\PDF\V1\" + `subkey`.
std::u16string settings_key(std::u16string_view subkey);

// The value `name` under the subkey, or `fallback` when it is missing or
// unreadable.
uint32_t read_setting(std::u16string_view subkey, const char16_t* name, uint32_t fallback);

// Stores `number` as `name` under the subkey, creating the key. A failed
// write is dropped: the dialog works on with what the user chose.
void write_setting(std::u16string_view subkey, const char16_t* name, uint32_t number);
