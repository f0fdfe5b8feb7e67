#pragma once

#include <string>
#include <string_view>

// The usage events' field encoding, unit by unit of the UTF-16 text: a unit
// of 128 or more becomes "%" and its value in upper-case hexadecimal, at
// least two digits (U+00E9 "%E9", U+20AC "%20AC"); a blank becomes "%20";
// everything else stays as it is ("|", "%", "\", ":" included).
std::u16string url_encode(std::u16string_view text);
