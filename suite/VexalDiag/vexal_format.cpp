#include "suite/VexalDiag/vexal_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "platform/text/utf.h"

namespace vexal {
namespace {

enum class length {
    none,
    hh,
    h,
    l,
    ll,
    j,
    z,
    t,
    big_l,
    i64
};

// Width and precision given as "*" arguments, already taken from the list.
struct stars {
    bool width = false;
    bool precision = false;
    int width_value = 0;
    int precision_value = 0;
};

// snprintf of one conversion with one argument; the conversion text is
// rebuilt with the length modifier that matches the value's type.
template <typename T>
void append_one(std::string& out, const std::string& conversion, const stars& st, T value) {
    auto print = [&](char* buf, size_t size) {
        if (st.width && st.precision)
            return std::snprintf(buf, size, conversion.c_str(), st.width_value, st.precision_value, value);
        if (st.width)
            return std::snprintf(buf, size, conversion.c_str(), st.width_value, value);
        if (st.precision)
            return std::snprintf(buf, size, conversion.c_str(), st.precision_value, value);
        return std::snprintf(buf, size, conversion.c_str(), value);
    };
    char small[256];
    const int n = print(small, sizeof small);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    print(big.data(), big.size());
    out.append(big.data(), static_cast<size_t>(n));
}

// Whether %s, %S, %c or %C takes UTF-16, by the Microsoft rules: "h" makes
// it narrow, "l" or "w" wide, and without either the upper-case letter is
// the wide one.
bool takes_wide(char conv, length len, bool w) {
    if (len == length::h)
        return false;
    return conv == 'S' || conv == 'C' || len == length::l || w;
}

std::u16string_view wide_view(const char16_t* s) {
    if (!s)
        return u"(null)";
    return std::u16string_view(s);
}

// One conversion as the format spells it, up to its letter.
struct conversion {
    std::string text = "%";  // flags, width and precision as written
    stars st;
    length len = length::none;
    bool wide = false;  // "w"
    char letter = 0;    // 0: the format ended first
};

// A width or a precision at `p`: digits, or "*" taking its value from `args`.
const char* read_count(const char* p, va_list* args, std::string& text, bool& from_args, int& value) {
    if (*p == '*') {
        from_args = true;
        value = va_arg(*args, int);
        text.push_back(*p++);
        return p;
    }
    while (*p >= '0' && *p <= '9')
        text.push_back(*p++);
    return p;
}

// The flags, width and precision at `p`.
const char* read_width_and_precision(const char* p, va_list* args, conversion& c) {
    while (*p && std::strchr("-+ #0", *p))
        c.text.push_back(*p++);
    p = read_count(p, args, c.text, c.st.width, c.st.width_value);
    if (*p == '.') {
        c.text.push_back(*p++);
        p = read_count(p, args, c.text, c.st.precision, c.st.precision_value);
    }
    return p;
}

// The length modifier at `p`, C's and Microsoft's ("w", "I", "I32", "I64").
const char* read_length(const char* p, conversion& c) {
    const struct {
        std::string_view spelling;
        length len;
        bool wide;
    } modifiers[] = {
        // Longer spellings first: "hh" before "h", "I64" before "I".
        {"hh", length::hh, false},    {"ll", length::ll, false}, {"I64", length::i64, false},
        {"I32", length::none, false}, {"h", length::h, false},   {"l", length::l, false},
        {"j", length::j, false},      {"z", length::z, false},   {"t", length::t, false},
        {"L", length::big_l, false},  {"w", length::none, true}, {"I", length::z, false},
    };
    for (const auto& m : modifiers) {
        if (std::strncmp(p, m.spelling.data(), m.spelling.size()) == 0) {
            c.len = m.len;
            c.wide = m.wide;
            return p + m.spelling.size();
        }
    }
    return p;
}

// An integer argument of the conversion's length, widened to T (long long
// for the signed conversions, unsigned long long for the others).
template <typename T>
T integer_argument(length len, va_list* args) {
    constexpr bool is_signed = std::is_signed_v<T>;
    using int_type = std::conditional_t<is_signed, int, unsigned>;
    using long_type = std::conditional_t<is_signed, long, unsigned long>;
    using max_type = std::conditional_t<is_signed, intmax_t, uintmax_t>;
    switch (len) {
        case length::hh:
            return static_cast<std::conditional_t<is_signed, signed char, unsigned char>>(va_arg(*args, int_type));
        case length::h:
            return static_cast<std::conditional_t<is_signed, short, unsigned short>>(va_arg(*args, int_type));
        case length::l:
            return va_arg(*args, long_type);
        case length::ll:
        case length::i64:
            return va_arg(*args, T);
        case length::j:
            return va_arg(*args, max_type);
        case length::z:
            return static_cast<T>(va_arg(*args, size_t));
        case length::t:
            return static_cast<T>(va_arg(*args, ptrdiff_t));
        default:
            return va_arg(*args, int_type);
    }
}

void append_floating(std::string& out, const conversion& c, va_list* args) {
    if (c.len == length::big_l)
        append_one(out, c.text + "L" + c.letter, c.st, va_arg(*args, long double));
    else
        append_one(out, c.text + c.letter, c.st, va_arg(*args, double));
}

// %c and %C: a UTF-16 unit goes out as UTF-8.
void append_character(std::string& out, const conversion& c, va_list* args) {
    const int v = va_arg(*args, int);
    if (takes_wide(c.letter, c.len, c.wide)) {
        const char16_t unit = static_cast<char16_t>(v);
        const std::string text = platform::to_utf8(std::u16string_view(&unit, 1));
        append_one(out, c.text + "s", c.st, text.c_str());
    } else {
        append_one(out, c.text + "c", c.st, v);
    }
}

// %s and %S: a UTF-16 string goes out as UTF-8; a null pointer as "(null)".
void append_string(std::string& out, const conversion& c, va_list* args) {
    if (takes_wide(c.letter, c.len, c.wide)) {
        const std::string text = platform::to_utf8(wide_view(va_arg(*args, const char16_t*)));
        append_one(out, c.text + "s", c.st, text.c_str());
    } else {
        const char* text = va_arg(*args, const char*);
        append_one(out, c.text + "s", c.st, text ? text : "(null)");
    }
}

// Prints one conversion with its argument; false for an unknown letter,
// which the caller copies as it stands.
bool append_conversion(std::string& out, const conversion& c, va_list* args) {
    switch (c.letter) {
        case 'd':
        case 'i':
            append_one(out, c.text + "ll" + c.letter, c.st, integer_argument<long long>(c.len, args));
            return true;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            append_one(out, c.text + "ll" + c.letter, c.st, integer_argument<unsigned long long>(c.len, args));
            return true;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            append_floating(out, c, args);
            return true;
        case 'p':
            append_one(out, c.text + "p", c.st, va_arg(*args, void*));
            return true;
        case 'c':
        case 'C':
            append_character(out, c, args);
            return true;
        case 's':
        case 'S':
            append_string(out, c, args);
            return true;
        case 'n':
            (void)va_arg(*args, void*);  // writing through a caller's pointer is never wanted here
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string format_message(const char* format, va_list args) {
    std::string out;
    if (!format)
        return out;
    // The steps take the arguments through a pointer to one list, so each
    // sees where the previous one stopped.
    va_list rest;
    va_copy(rest, args);
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out.push_back('%');
            ++p;
            continue;
        }
        conversion c;
        p = read_length(read_width_and_precision(p, &rest, c), c);
        c.letter = *p;
        if (!c.letter) {
            out.append(start);
            break;
        }
        ++p;
        if (!append_conversion(out, c, &rest))
            out.append(start, static_cast<size_t>(p - start));
    }
    va_end(rest);
    return out;
}

}  // namespace vexal
