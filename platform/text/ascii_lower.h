#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` with its ASCII capitals made small; every other character, UTF-8
// bytes and UTF-16 units beyond ASCII included, stays as it is. For words
// of a protocol (schemes, command words, header names), never for names
// people give: those compare with equal_ignoring_case (case_fold.h).
template <typename Char>
std::basic_string<Char> ascii_lower(std::basic_string_view<Char> text) {
    std::basic_string<Char> out(text);
    for (Char& c : out) {
        if (c >= Char('A') && c <= Char('Z'))
            c = static_cast<Char>(c - Char('A') + Char('a'));
    }
    return out;
}

}  // namespace platform
