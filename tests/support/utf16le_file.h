#pragma once

// For tests: the bytes of a UTF-16LE text file, the byte-order mark FF FE
// first.

#include <string>
#include <string_view>

inline std::string utf16le_with_bom(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}
