/*
 * Copies UTF-8 text while writing control characters and ill-formed bytes as \xHH: sequence_length
 * judges each sequence, and escape_controls escapes it or copies it whole.
 */
#include "platform/text/escape_controls.h"

#include <cstdint>

namespace platform {
namespace {

void append_hex(std::string& out, unsigned value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[(value >> 4) & 15];
    out += digits[value & 15];
}

// The length of the well-formed UTF-8 sequence at the start of `text`
// (shortest form, no surrogates, at most U+10FFFF), or 0.
size_t sequence_length(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    // The bound is checked first, so a sequence cut short at the end of the text gives 0.
    const auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        // After E0 the second byte must be A0 or more, since E0 80 80 would be an overlong U+0000;
        // after ED it must stay below A0, since ED A0..BF encodes U+D800..U+DFFF.
        if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0))
            return 0;  // overlong, or a surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        if ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90))
            return 0;  // overlong, or past U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

std::string escape_controls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const size_t length = sequence_length(utf8);
        const auto lead = static_cast<uint8_t>(utf8[0]);
        // An ill-formed byte is escaped and skipped on its own, so the byte after it is judged
        // afresh.
        if (length == 0) {
            append_hex(out, lead);
            utf8.remove_prefix(1);
            continue;
        }
        // C1 controls are C2 80..C2 9F, whose second byte equals the code point: U+0085 is C2 85
        // and becomes \x85.
        if (length == 1 && (lead < 0x20 || lead == 0x7F))
            append_hex(out, lead);
        else if (length == 2 && lead == 0xC2 && static_cast<uint8_t>(utf8[1]) < 0xA0)
            append_hex(out, static_cast<uint8_t>(utf8[1]));  // U+0080..U+009F
        else
            out.append(utf8.substr(0, length));
        utf8.remove_prefix(length);
    }
    return out;
}

}  // namespace platform
