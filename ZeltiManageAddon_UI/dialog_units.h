#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Dialog units of a dialog font: a horizontal unit is a quarter of the
// font's average character width, a vertical unit an eighth of its
// character height, so a layout written in these units grows with the font.
//
//   const dialog_units units(dialog.font());
//   button->setGeometry(units.to_pixels(QRect(215, 254, 50, 14)));
class dialog_units {
public:
    explicit dialog_units(const QFont& font);

    // The average character width and the character height in pixels.
    int base_width() const { return base_width_; }
    int base_height() const { return base_height_; }

    int x_to_pixels(int x) const;
    int y_to_pixels(int y) const;
    QSize to_pixels(QSize size) const;
    // Position and size are converted each on its own, as the dialog
    // manager converts a template's controls.
    QRect to_pixels(const QRect& area) const;

private:
    int base_width_;
    int base_height_;
};
