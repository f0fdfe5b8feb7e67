#include "platform/text/utf.h"

#include <boost/locale/utf.hpp>

namespace platform {
namespace {

namespace utf = boost::locale::utf;

constexpr utf::code_point replacement = 0xFFFD;

// Decodes one code point at a time so that an ill-formed sequence costs one
// replacement character instead of the whole string (Boost's own converter
// either throws or silently drops it). `instead` gives what stands for a
// unit that starts no well-formed sequence.
template <typename From, typename To, typename Instead>
std::basic_string<To> convert(std::basic_string_view<From> text, Instead instead) {
    std::basic_string<To> out;
    out.reserve(text.size());
    auto it = text.begin();
    const auto end = text.end();
    while (it != end) {
        auto next = it;
        utf::code_point c = utf::utf_traits<From>::decode(next, end);
        if (c == utf::illegal || c == utf::incomplete) {
            c = instead(*it);
            next = it + 1;
        }
        it = next;
        utf::utf_traits<To>::encode(c, std::back_inserter(out));
    }
    return out;
}

}  // namespace

std::u16string to_utf16(std::string_view utf8) {
    return convert<char, char16_t>(utf8, [](char) { return replacement; });
}

std::u16string to_utf16_keeping_errors(std::string_view utf8) {
    return convert<char, char16_t>(utf8, [](char byte) { return 0xDC00 + static_cast<unsigned char>(byte); });
}

bool is_well_formed(std::u16string_view utf16) {
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (unit < 0xD800 || unit > 0xDFFF)
            continue;
        if (unit > 0xDBFF || i + 1 == utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF)
            return false;
        ++i;
    }
    return true;
}

std::string to_utf8(std::u16string_view utf16) {
    std::string out;
    append_utf8(out, utf16);
    return out;
}

}  // namespace platform
