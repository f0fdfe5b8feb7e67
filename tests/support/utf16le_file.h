#pragma once

// For tests: text as UTF-16LE bytes, and the bytes of a UTF-16LE text file,
// the byte-order mark FF FE first.

#include <string>
#include <string_view>

inline std::string utf16le(std::u16string_view text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

inline std::string utf16le_with_bom(std::u16string_view text) { return "\xFF\xFE" + utf16le(text); }
