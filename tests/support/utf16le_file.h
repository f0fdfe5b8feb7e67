#pragma once

// For tests: the bytes of a UTF-16LE text file, the byte-order mark FF FE
// first. Link platform_text.

#include <string>
#include <string_view>

#include "platform/text/utf.h"

inline std::string utf16le_with_bom(std::u16string_view text) {
    return "\xFF\xFE" + platform::to_utf16le(text);
}
