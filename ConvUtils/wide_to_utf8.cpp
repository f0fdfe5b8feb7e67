/*
 * Converts UTF-16 text to a new, NUL-terminated UTF-8 array owned by `out`.
 */
#include <cstring>
#include <string>

#include "ConvUtils/CConvUtils.h"
#include "platform/text/utf.h"

int CConvUtils::WideToUtf8(const char16_t* text, std::unique_ptr<char[]>& out) {
    out.reset();
    if (!text)
        return 0;
    const std::string utf8 = platform::to_utf8(text);
    out = std::make_unique<char[]>(utf8.size() + 1);
    std::memcpy(out.get(), utf8.c_str(), utf8.size() + 1);
    // The byte count includes the terminator; a null `text` gives 0 and an empty `out`.
    return static_cast<int>(utf8.size() + 1);
}
