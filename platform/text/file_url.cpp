/*
 * Builds a file URL by percent-encoding each byte of the path outside an unreserved set plus '/'.
 */
#include "platform/text/file_url.h"

namespace platform {
namespace {

bool kept_in_url(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string file_url(std::string_view path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        if (kept_in_url(c)) {
            url += c;
        } else {
            // Unsigned, so a byte of 0x80 or more splits into two digits 0..15: a space (0x20)
            // gives %20, and the byte 0xC3 gives %C3.
            const auto byte = static_cast<unsigned char>(c);
            url += '%';
            url += digits[byte >> 4];
            url += digits[byte & 0x0f];
        }
    }
    return url;
}

}  // namespace platform
