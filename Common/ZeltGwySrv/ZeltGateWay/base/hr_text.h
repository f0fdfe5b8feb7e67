#pragma once

#include <cstdio>
#include <string>

#include "include/zentrik/com.h"
#include "platform/text/utf.h"

// The one way the gateway shows an HRESULT: "S_OK" for 0, otherwise "0x" +
// the code in lower-case hexadecimal + " (" + its system message + ")", for
// example "0x80004005 (Unspecified error)". The message carries no line
// break. The DMS records use the UTF-16 form, messages to people the UTF-8.
inline std::string hr_text_utf8(HRESULT hr) {
    if (hr == S_OK)
        return "S_OK";
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(hr));
    return std::string(code) + " (" + hr_message(hr) + ")";
}

inline std::u16string hr_text(HRESULT hr) { return platform::to_utf16(hr_text_utf8(hr)); }
