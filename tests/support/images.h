#pragma once

// For the conversion tests: a small picture (a blue box on white) saved by
// Qt in the format its file name asks for (.png, .jpg).

#include <QImage>
#include <QPainter>

#include <string>

inline bool write_picture(const std::string& path) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(40, 40, 200, 100, Qt::blue);
    painter.end();
    return image.save(QString::fromStdString(path));
}
