// For tests and the docs' pictures: x_screenshot FILE.png saves what the X
// display in $DISPLAY shows (the whole screen) as a PNG.
#include <cstdio>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: x_screenshot FILE.png\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "x_screenshot: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
