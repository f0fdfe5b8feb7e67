#include "platform/text/case_fold.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace platform {

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
    // Simple folding maps one code point to one code point, so strings of
    // different length in code points can never match; walk both at once.
    const int32_t a_length = static_cast<int32_t>(a.size());
    const int32_t b_length = static_cast<int32_t>(b.size());
    int32_t i = 0;
    int32_t j = 0;
    while (i < a_length && j < b_length) {
        UChar32 x;
        UChar32 y;
        U16_NEXT(a.data(), i, a_length, x);
        U16_NEXT(b.data(), j, b_length, y);
        if (x != y && u_foldCase(x, U_FOLD_CASE_DEFAULT) != u_foldCase(y, U_FOLD_CASE_DEFAULT))
            return false;
    }
    return i == a_length && j == b_length;
}

}  // namespace platform
