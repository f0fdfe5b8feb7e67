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

// UTF-8 to UTF-16 that keeps what is ill-formed recognisable instead of
// replacing it: each byte that is not part of a well-formed sequence
// becomes the lone surrogate U+DC00 + byte, which no well-formed text
// holds. For names that must never turn into other names: is_well_formed
// tells them apart.
std::u16string to_utf16_keeping_errors(std::string_view utf8);

// False when `utf16` holds a lone surrogate: it came from bytes that were
// not UTF-8 (see above) or from UTF-16 that was damaged, and to_utf8 would
// turn it into U+FFFD, another name.
bool is_well_formed(std::u16string_view utf16);

// to_utf8 appended to `out`, for hot paths that fill one buffer row by row.
void append_utf8(std::string& out, std::u16string_view utf16);

// The UTF-16 units stored in `bytes` little-endian, as files and registry
// data hold them, taken as they are (nothing is checked); an odd last byte
// is dropped.
std::u16string from_utf16le(std::string_view bytes);

// The reverse: each UTF-16 unit as two bytes, low byte first.
std::string to_utf16le(std::u16string_view text);

}  // namespace platform
