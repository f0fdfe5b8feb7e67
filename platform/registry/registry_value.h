#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Value type numbers, as the original platform numbers them.
inline constexpr uint32_t reg_none = 0;
inline constexpr uint32_t reg_sz = 1;
inline constexpr uint32_t reg_expand_sz = 2;
inline constexpr uint32_t reg_binary = 3;
inline constexpr uint32_t reg_dword = 4;
inline constexpr uint32_t reg_dword_big_endian = 5;
inline constexpr uint32_t reg_link = 6;
inline constexpr uint32_t reg_multi_sz = 7;
inline constexpr uint32_t reg_qword = 11;

// One registry value: its type number and its data exactly as the original
// platform stores it (text as UTF-16LE with its terminator, a DWORD as 4
// little-endian bytes). The store never looks at the type, so a reader that
// ignores it sees the same bytes as there.
struct registry_value {
    uint32_t type = reg_none;
    std::vector<uint8_t> data;

    bool operator==(const registry_value&) const = default;
};

// "REG_DWORD" for 4; unknown numbers as "0x" and hexadecimal digits.
std::string type_name(uint32_t type);

// REG_SZ or REG_EXPAND_SZ data: the text as UTF-16LE plus a terminator.
registry_value text_value(std::u16string_view text, uint32_t type = reg_sz);

// REG_DWORD data: 4 little-endian bytes.
registry_value dword_value(uint32_t number);

// REG_MULTI_SZ data: each text with its terminator, then one more terminator.
registry_value multi_text_value(const std::vector<std::u16string>& texts);

// The data read as UTF-16LE up to the first terminator (or the end); an odd
// last byte is ignored. Works on any type, as a reader ignoring it would.
std::u16string data_as_text(const std::vector<uint8_t>& data);

// The texts of REG_MULTI_SZ data, up to the empty text that ends the list.
std::vector<std::u16string> data_as_texts(const std::vector<uint8_t>& data);

}  // namespace platform
