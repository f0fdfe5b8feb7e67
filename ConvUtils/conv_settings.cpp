/*
 * Reads one number from the per-user settings key, giving nothing instead of a number whenever the
 * value cannot be read as a DWORD.
 */
#include "ConvUtils/conv_settings.h"

#include "ConvUtils/CConvRegKey.h"

std::optional<uint32_t> read_user_dword(const char16_t* name) {
    const CConvRegKey value(HKEY_CURRENT_USER, user_settings_key, name, 0);
    uint32_t type = 0;
    uint32_t size = 0;
    // A failed query or any type other than DWORD yields nothing, so ReadDWORD only runs on a
    // value stored as a DWORD.
    if (value.QueryValueInfo(type, size) != reg_error_success || type != platform::reg_dword)
        return std::nullopt;
    uint32_t number = 0;
    if (value.ReadDWORD(number) != reg_error_success)
        return std::nullopt;
    return number;
}
