#include "suite/VexalDiag/vexal_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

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

}  // namespace

std::string format_message(const char* format, va_list args) {
    std::string out;
    if (!format)
        return out;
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
        std::string conversion = "%";
        while (*p && std::strchr("-+ #0", *p))
            conversion.push_back(*p++);
        stars st;
        if (*p == '*') {
            st.width = true;
            st.width_value = va_arg(args, int);
            conversion.push_back(*p++);
        } else {
            while (*p >= '0' && *p <= '9')
                conversion.push_back(*p++);
        }
        if (*p == '.') {
            conversion.push_back(*p++);
            if (*p == '*') {
                st.precision = true;
                st.precision_value = va_arg(args, int);
                conversion.push_back(*p++);
            } else {
                while (*p >= '0' && *p <= '9')
                    conversion.push_back(*p++);
            }
        }
        length len = length::none;
        bool wide = false;
        if (p[0] == 'h' && p[1] == 'h') {
            len = length::hh;
            p += 2;
        } else if (p[0] == 'h') {
            len = length::h;
            ++p;
        } else if (p[0] == 'l' && p[1] == 'l') {
            len = length::ll;
            p += 2;
        } else if (p[0] == 'l') {
            len = length::l;
            ++p;
        } else if (p[0] == 'j') {
            len = length::j;
            ++p;
        } else if (p[0] == 'z') {
            len = length::z;
            ++p;
        } else if (p[0] == 't') {
            len = length::t;
            ++p;
        } else if (p[0] == 'L') {
            len = length::big_l;
            ++p;
        } else if (p[0] == 'w') {
            wide = true;
            ++p;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            len = length::i64;
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
        } else if (p[0] == 'I') {
            len = length::z;
            ++p;
        }

        const char conv = *p;
        if (!conv) {
            out.append(start);
            break;
        }
        ++p;
        switch (conv) {
            case 'd':
            case 'i': {
                std::string s = conversion + "ll" + conv;
                long long v = 0;
                switch (len) {
                    case length::hh:
                        v = static_cast<signed char>(va_arg(args, int));
                        break;
                    case length::h:
                        v = static_cast<short>(va_arg(args, int));
                        break;
                    case length::l:
                        v = va_arg(args, long);
                        break;
                    case length::ll:
                    case length::i64:
                        v = va_arg(args, long long);
                        break;
                    case length::j:
                        v = va_arg(args, intmax_t);
                        break;
                    case length::z:
                        v = static_cast<long long>(va_arg(args, size_t));
                        break;
                    case length::t:
                        v = va_arg(args, ptrdiff_t);
                        break;
                    default:
                        v = va_arg(args, int);
                        break;
                }
                append_one(out, s, st, v);
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                std::string s = conversion + "ll" + conv;
                unsigned long long v = 0;
                switch (len) {
                    case length::hh:
                        v = static_cast<unsigned char>(va_arg(args, unsigned));
                        break;
                    case length::h:
                        v = static_cast<unsigned short>(va_arg(args, unsigned));
                        break;
                    case length::l:
                        v = va_arg(args, unsigned long);
                        break;
                    case length::ll:
                    case length::i64:
                        v = va_arg(args, unsigned long long);
                        break;
                    case length::j:
                        v = va_arg(args, uintmax_t);
                        break;
                    case length::z:
                        v = va_arg(args, size_t);
                        break;
                    case length::t:
                        v = static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
                        break;
                    default:
                        v = va_arg(args, unsigned);
                        break;
                }
                append_one(out, s, st, v);
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                if (len == length::big_l) {
                    append_one(out, conversion + "L" + conv, st, va_arg(args, long double));
                } else {
                    append_one(out, conversion + conv, st, va_arg(args, double));
                }
                break;
            }
            case 'p':
                append_one(out, conversion + "p", st, va_arg(args, void*));
                break;
            case 'c':
            case 'C': {
                const int v = va_arg(args, int);
                if (takes_wide(conv, len, wide)) {
                    const char16_t c = static_cast<char16_t>(v);
                    const std::string text = platform::to_utf8(std::u16string_view(&c, 1));
                    append_one(out, conversion + "s", st, text.c_str());
                } else {
                    append_one(out, conversion + "c", st, v);
                }
                break;
            }
            case 's':
            case 'S': {
                if (takes_wide(conv, len, wide)) {
                    const std::string text = platform::to_utf8(wide_view(va_arg(args, const char16_t*)));
                    append_one(out, conversion + "s", st, text.c_str());
                } else {
                    const char* text = va_arg(args, const char*);
                    append_one(out, conversion + "s", st, text ? text : "(null)");
                }
                break;
            }
            case 'n':
                (void)va_arg(args, void*);  // writing through a caller's pointer is never wanted here
                break;
            default:
                out.append(start, static_cast<size_t>(p - start));
                break;
        }
    }
    return out;
}

}  // namespace vexal
