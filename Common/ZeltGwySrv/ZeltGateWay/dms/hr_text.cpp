/*
 * Renders an HRESULT for the records: "S_OK" by name, otherwise its unpadded lower-case hex code
 * followed by hr_message's text in parentheses.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/dms/hr_text.h"

#include <cstdio>

#include "platform/text/utf.h"

std::u16string hr_text(HRESULT hr) {
    if (hr == S_OK)
        return u"S_OK";
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(hr));
    return platform::to_utf16(std::string(code) + " (" + hr_message(hr) + ")");
}
