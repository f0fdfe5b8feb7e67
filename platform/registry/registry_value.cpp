/*
 * Builds and reads registry value data in the byte layout registry_value.h describes: UTF-16LE
 * text with a two-byte terminator, REG_MULTI_SZ as a run of such texts closed by an empty one, and
 * DWORDs as four little-endian bytes. type_name turns type numbers into their REG_ names.
 */
#include "platform/registry/registry_value.h"

#include <cinttypes>
#include <cstdio>

#include "platform/text/utf.h"

namespace platform {
namespace {

// The number and name of each type constant; type_name searches it in order.
const struct {
    uint32_t type;
    const char* name;
} type_names[] = {
    {reg_none, "REG_NONE"},           {reg_sz, "REG_SZ"},
    {reg_expand_sz, "REG_EXPAND_SZ"}, {reg_binary, "REG_BINARY"},
    {reg_dword, "REG_DWORD"},         {reg_dword_big_endian, "REG_DWORD_BIG_ENDIAN"},
    {reg_link, "REG_LINK"},           {reg_multi_sz, "REG_MULTI_SZ"},
    {reg_qword, "REG_QWORD"},
};

// The text as stored, with its terminating NUL.
void append_utf16le(std::vector<uint8_t>& out, std::u16string_view text) {
    const std::string bytes = to_utf16le(text);
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.push_back(0);
    out.push_back(0);
}

std::u16string decode_utf16le(const std::vector<uint8_t>& data) {
    return from_utf16le({reinterpret_cast<const char*>(data.data()), data.size()});
}

}  // namespace

std::string type_name(uint32_t type) {
    for (const auto& known : type_names) {
        if (known.type == type)
            return known.name;
    }
    // Sixteen bytes hold "0x", at most eight hex digits and the NUL: 32 prints "0x20".
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIx32, type);
    return text;
}

registry_value text_value(std::u16string_view text, uint32_t type) {
    registry_value value{type, {}};
    // Two bytes per UTF-16 unit plus the two-byte terminator.
    value.data.reserve(text.size() * 2 + 2);
    append_utf16le(value.data, text);
    return value;
}

registry_value dword_value(uint32_t number) {
    // Lowest byte first: 0x12345678 becomes 78 56 34 12.
    return {reg_dword,
            {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number >> 16),
             static_cast<uint8_t>(number >> 24)}};
}

registry_value multi_text_value(const std::vector<std::u16string>& texts) {
    registry_value value{reg_multi_sz, {}};
    for (const std::u16string& text : texts)
        append_utf16le(value.data, text);
    // The closing empty text: {"a", "b"} gives a, NUL, b, NUL, NUL, each unit two bytes.
    value.data.push_back(0);
    value.data.push_back(0);
    return value;
}

std::u16string data_as_text(const std::vector<uint8_t>& data) {
    std::u16string text = decode_utf16le(data);
    if (const size_t end = text.find(u'\0'); end != std::u16string::npos)
        text.resize(end);
    return text;
}

std::vector<std::u16string> data_as_texts(const std::vector<uint8_t>& data) {
    const std::u16string all = decode_utf16le(data);
    std::vector<std::u16string> texts;
    size_t start = 0;
    // Data without a final terminator still yields its last text, since end falls back to the
    // size.
    while (start < all.size()) {
        size_t end = all.find(u'\0', start);
        if (end == std::u16string::npos)
            end = all.size();
        if (end == start)
            break;  // the empty text ends the list
        texts.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return texts;
}

}  // namespace platform
