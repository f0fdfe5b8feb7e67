#pragma once

#include <string>
#include <string_view>

namespace platform {

// The one pair of conversions between the gateway's byte strings (UTF-8)
// and its wide strings (UTF-16), like code page 65001 on the original
// platform. Invalid input never throws: each ill-formed sequence (a bad
// UTF-8 byte, a lone surrogate) becomes U+FFFD, so the result is always
// well-formed and a caller can log it safely.
std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

// to_utf8 appended to `out`, for hot paths that fill one buffer row by row.
void append_utf8(std::string& out, std::u16string_view utf16);

// The UTF-16 units stored in `bytes` little-endian, as files and registry
// data hold them, taken as they are (nothing is checked); an odd last byte
// is dropped.
std::u16string from_utf16le(std::string_view bytes);

// The reverse: each UTF-16 unit as two bytes, low byte first.
std::string to_utf16le(std::u16string_view text);

}  // namespace platform
