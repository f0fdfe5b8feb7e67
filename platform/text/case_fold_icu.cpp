#include "platform/text/case_fold.h"

#include <unicode/uchar.h>

namespace platform {
namespace {

char16_t upper_case_unit(char16_t c) {
    // A lone unit of a surrogate pair is no character; map only BMP ones,
    // and keep a unit whose upper case would need two.
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    const UChar32 upper = u_toupper(c);
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

}  // namespace

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && upper_case_unit(a[i]) != upper_case_unit(b[i]))
            return false;
    }
    return true;
}

std::u16string upper_case(std::u16string_view text) {
    std::u16string upper(text);
    for (char16_t& c : upper)
        c = upper_case_unit(c);
    return upper;
}

}  // namespace platform
