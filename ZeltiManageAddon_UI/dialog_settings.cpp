/*
 * Maps each remembered dialog value to a DWORD under the user's settings key, using CConvRegKey
 * for both reading and writing.
 */
#include "ZeltiManageAddon_UI/dialog_settings.h"

#include "ConvUtils/CConvRegKey.h"

std::u16string settings_key(std::u16string_view subkey) {
    // A subkey of "iManage" gives "Software\Zentrik\PDF\V1\iManage".
    return u"Software\\Zentrik\\PDF\\V1\\" + std::u16string(subkey);
}

uint32_t read_setting(std::u16string_view subkey, const char16_t* name, uint32_t fallback) {
    return CConvRegKey(HKEY_CURRENT_USER, settings_key(subkey).c_str(), name, fallback).GetDWORD();
}

void write_setting(std::u16string_view subkey, const char16_t* name, uint32_t number) {
    // The write's result is discarded on purpose.
    [[maybe_unused]] const int32_t ignored =
        CConvRegKey(HKEY_CURRENT_USER, settings_key(subkey).c_str(), name, 0).WriteDWORD(number);
}
