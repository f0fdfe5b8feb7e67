#include "ZeltiManageAddon_UI/dialog_units.h"

#include <QFontMetrics>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int mul_div(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

// The average width of the 52 Latin letters, rounded: the measure the
// dialog manager takes, rather than the font's own average, which many
// fonts state badly.
int average_char_width(const QFontMetrics& metrics) {
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return (letters / 26 + 1) / 2;
}

}  // namespace

dialog_units::dialog_units(const QFont& font)
    : base_width_(average_char_width(QFontMetrics(font))), base_height_(QFontMetrics(font).height()) {}

int dialog_units::x_to_pixels(int x) const {
    return mul_div(x, base_width_, 4);
}

int dialog_units::y_to_pixels(int y) const {
    return mul_div(y, base_height_, 8);
}

QSize dialog_units::to_pixels(QSize size) const {
    return {x_to_pixels(size.width()), y_to_pixels(size.height())};
}

QRect dialog_units::to_pixels(const QRect& area) const {
    return {x_to_pixels(area.x()), y_to_pixels(area.y()), x_to_pixels(area.width()), y_to_pixels(area.height())};
}
