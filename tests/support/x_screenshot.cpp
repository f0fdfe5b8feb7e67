// For tests and the docs' pictures: x_screenshot FILE.png [WIDTHxHEIGHT[+X+Y]]
// saves what the X display in $DISPLAY shows as a PNG: the whole screen, or
// the part of that size at its top left (where windows appear when no
// window manager runs) or at X, Y.
#include <cstdio>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    int width = -1;
    int height = -1;
    int x = 0;
    int y = 0;
    if ((argc != 2 && argc != 3) || (argc == 3 && std::sscanf(argv[2], "%dx%d+%d+%d", &width, &height, &x, &y) < 2)) {
        std::fprintf(stderr, "usage: x_screenshot FILE.png [WIDTHxHEIGHT[+X+Y]]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0, x, y, width, height).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "x_screenshot: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
