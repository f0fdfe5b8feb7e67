/*
 * Converts between registry value data and the text a person types or a query prints. Parsing
 * picks a converter by type: texts go to UTF-16 as given, DWORDs go through parse_dword, binary
 * through parse_hex_bytes, and multi-strings through split_multi. Formatting reverses this by type
 * and falls back to upper-case hexadecimal pairs for any type without a text form.
 */
#include "tools/zreg/value_text.h"

#include <strings.h>

#include <cinttypes>
#include <cstdio>

#include "platform/text/utf.h"

namespace {

// The types a person may give after /t.
constexpr uint32_t writable_types[] = {platform::reg_sz, platform::reg_expand_sz, platform::reg_dword,
                                       platform::reg_binary, platform::reg_multi_sz};

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An empty text parses as 0.
std::optional<uint32_t> parse_dword(const std::string& text) {
    if (text.empty())
        return 0;
    // The prefix needs at least one digit after it, so "0x" alone is read as decimal and fails on
    // the "x".
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned base = hex ? 16 : 10;
    uint64_t number = 0;
    for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
        const int digit = hex_digit(text[i]);
        // hex_digit accepts a to f in any base, so this check refuses them in decimal text such as
        // "1a".
        if (digit < 0 || static_cast<unsigned>(digit) >= base)
            return std::nullopt;
        number = number * base + static_cast<unsigned>(digit);
        // The check runs after each digit, so the 64-bit accumulator cannot overflow; "4294967296"
        // fails on its last digit.
        if (number > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<uint32_t>(number);
}

std::optional<std::vector<uint8_t>> parse_hex_bytes(const std::string& text) {
    // An odd length such as "ABC" is refused before any byte is read, which keeps text[i + 1] in
    // range.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_digit(text[i]);
        const int low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

// Empty pieces are dropped: the list format cannot hold an empty text
// (it would end the list).
std::vector<std::u16string> split_multi(const std::string& text) {
    std::vector<std::u16string> texts;
    size_t start = 0;
    // The <= lets a piece after the last separator be read, and start skips the two-character
    // separator. "a\0\0b" yields "a" and "b", while "" yields no texts.
    while (start <= text.size()) {
        size_t end = text.find("\\0", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            texts.push_back(platform::to_utf16(text.substr(start, end - start)));
        start = end + 2;
    }
    return texts;
}

std::string hex_bytes(const std::vector<uint8_t>& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : data) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

uint64_t little_endian(const std::vector<uint8_t>& data) {
    uint64_t number = 0;
    // Counting down puts the last byte highest; {0x01, 0x02} becomes 0x0201.
    for (size_t i = data.size(); i-- > 0;)
        number = number << 8 | data[i];
    return number;
}

}  // namespace

std::optional<uint32_t> parse_type_name(const std::string& name) {
    for (uint32_t type : writable_types) {
        // strcasecmp lets "reg_dword" match. Only the five writable types are tried, so a name
        // such as REG_QWORD is unknown here.
        if (::strcasecmp(name.c_str(), platform::type_name(type).c_str()) == 0)
            return type;
    }
    return std::nullopt;
}

platform::result<platform::registry_value, std::string> parse_value_data(uint32_t type, const std::string& text) {
    switch (type) {
        case platform::reg_sz:
        case platform::reg_expand_sz:
            return platform::text_value(platform::to_utf16(text), type);
        case platform::reg_dword:
            if (auto number = parse_dword(text))
                return platform::dword_value(*number);
            return std::string("invalid REG_DWORD data \"" + text + "\" (decimal or 0x hexadecimal up to 0xFFFFFFFF)");
        case platform::reg_binary:
            if (auto bytes = parse_hex_bytes(text))
                return platform::registry_value{platform::reg_binary, std::move(*bytes)};
            return std::string("invalid REG_BINARY data \"" + text + "\" (pairs of hexadecimal digits)");
        case platform::reg_multi_sz:
            // Because empty pieces are dropped, "" stores a list with no texts.
            return platform::multi_text_value(split_multi(text));
        default:
            return "cannot write values of type " + platform::type_name(type);
    }
}

std::string format_value_data(const platform::registry_value& value) {
    char number[24];
    switch (value.type) {
        case platform::reg_sz:
        case platform::reg_expand_sz:
            return platform::to_utf8(platform::data_as_text(value.data));
        case platform::reg_multi_sz: {
            std::string text;
            for (const std::u16string& piece : platform::data_as_texts(value.data))
                text += (text.empty() ? "" : "\\0") + platform::to_utf8(piece);
            return text;
        }
        case platform::reg_dword:
        case platform::reg_qword:
            // A DWORD or QWORD of the wrong length is shown as hexadecimal pairs instead of as a
            // number.
            if (value.data.size() == (value.type == platform::reg_dword ? 4u : 8u)) {
                std::snprintf(number, sizeof number, "0x%" PRIx64, little_endian(value.data));
                return number;
            }
            return hex_bytes(value.data);
        default:
            return hex_bytes(value.data);
    }
}
