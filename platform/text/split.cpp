/*
 * Cuts UTF-16 text at any separator unit, keeping only the non-empty pieces.
 */
#include "platform/text/split.h"

namespace platform {

std::vector<std::u16string> split_at_any(std::u16string_view text, std::u16string_view separators) {
    std::vector<std::u16string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = separators.empty() ? std::u16string_view::npos : text.find_first_of(separators, start);
        if (end == std::u16string_view::npos)
            end = text.size();
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        // Steps past the separator; after the last piece, start passes the size and the loop ends.
        start = end + 1;
    }
    return pieces;
}

}  // namespace platform
