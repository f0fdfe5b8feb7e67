/*
 * Percent-encodes one UTF-16 unit at a time, never whole code points.
 */
#include "ConvUtils/url_encode.h"

#include <cstdio>

std::u16string url_encode(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t unit : text) {
        if (unit >= 128) {
            char hex[8];
            // The longest output, "%FFFF" with its terminator, takes 6 bytes and fits in `hex`;
            // `n` is the count written.
            const int n = std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned>(unit));
            out.append(hex, hex + n);
        } else if (unit == u' ') {
            out += u"%20";
        } else {
            out += unit;
        }
    }
    return out;
}
