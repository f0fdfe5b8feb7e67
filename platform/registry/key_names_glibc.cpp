#include "platform/registry/key_names.h"

#include <locale.h>
#include <wctype.h>

#include "platform/text/utf.h"

namespace platform::registry_names {
namespace {

// The C.UTF-8 locale carries the full Unicode case table; the plain "C"
// locale would only fold ASCII. Made once, never freed (used until exit).
locale_t unicode_ctype() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

char16_t upper(char16_t c) {
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
    const locale_t locale = unicode_ctype();
    if (!locale)
        return c;
    const wint_t mapped = ::towupper_l(c, locale);
    // A unit whose upper case lies outside the BMP stays as it is.
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

}  // namespace

std::vector<std::u16string> split_path(std::u16string_view path) {
    std::vector<std::u16string> pieces;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            pieces.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::u16string fold(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded)
        c = upper(c);
    return folded;
}

std::string fold_key(std::u16string_view name) {
    return to_utf8(fold(name));
}

bool fold_less(std::u16string_view a, std::u16string_view b) {
    return fold(a) < fold(b);
}

}  // namespace platform::registry_names
