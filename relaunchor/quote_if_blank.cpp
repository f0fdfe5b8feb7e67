/*
 * Adds enclosing quotes to text that holds a space, unless they overflow the buffer.
 */
#include "relaunchor/quote_if_blank.h"

bool quote_if_blank(std::u16string& text, std::size_t buffer_size) {
    if (text.find(u' ') == std::u16string::npos)
        return true;
    // With 260, 257 characters fit, 258 do not.
    if (text.size() + 2 >= buffer_size)
        return false;
    text.insert(text.begin(), u'"');
    text.push_back(u'"');
    return true;
}
