/*
 * Builds the logger's own log lines as UTF-16 strings. Each body goes after the fixed columns
 * prefix and ends with a newline. The counted notices put a decimal count between two copies of
 * the same marks.
 */
#include "tracyard/logger/notices.h"

#include <string_view>

namespace tracyard::notices {
namespace {

constexpr std::u16string_view columns = u"00/00/00 00:00:00.000 TRC$W 000000/00      ";

std::u16string number(std::int64_t value) {
    // to_string gives only ASCII digits and '-', so widening each char to char16_t is exact.
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string line(std::u16string_view body) {
    return std::u16string(columns).append(body).append(u"\n");
}

// marks + words + rows + " " + marks: the counted notices.
std::u16string counted(std::u16string_view marks, std::u16string_view words, std::int64_t rows) {
    // For example, missing(3) gives columns + "-+-+-+-+-+- Missing rows: 3 -+-+-+-+-+-" + newline.
    return line(std::u16string(marks).append(words).append(number(rows)).append(u" ").append(marks));
}

}  // namespace

std::u16string started() {
    return line(u"----------- Zov Tracer started -----------");
}
std::u16string stopped() {
    // The leading newline leaves an empty line between the last row and this notice.
    return u"\n" + line(u"----------- Zov Tracer stopped -----------");
}
std::u16string delayed_before(std::int64_t rows) {
    return counted(u"-v-v-v-v-v-", u" Delayed row by ", rows);
}
std::u16string delayed_after(std::int64_t rows) {
    return counted(u"-^-^-^-^-^-", u" Delayed row by ", rows);
}
std::u16string missing(std::int64_t rows) {
    return counted(u"-+-+-+-+-+-", u" Missing rows: ", rows);
}
std::u16string no_memory() {
    return line(u"-x-x-x-x-x- Not enough memory for row -x-x-x-x-x-");
}

}  // namespace tracyard::notices
