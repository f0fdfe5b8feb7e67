/*
 * Converts between UTF-16 code units and their little-endian byte form, two bytes per unit with
 * the low byte first; neither direction looks at surrogates.
 */
#include "platform/text/utf.h"

namespace platform {

std::u16string from_utf16le(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // The i + 1 bound drops an odd final byte: five bytes give two units.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(low | high << 8));
    }
    return text;
}

std::string to_utf16le(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(2 * text.size());
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace platform
