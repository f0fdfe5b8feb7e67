// zeltassist FILE-LIST: the convert assistant. Shows the files the list
// names and converts the chosen ones to PDF.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>

#include "suite/zeltassist/assistant_window.h"
#include "suite/zeltassist/file_list.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zeltassist FILE-LIST\n");
        return 2;
    }
    auto files = read_file_list(argv[1]);
    if (!files.ok()) {
        std::fprintf(stderr, "zeltassist: %s\n", files.error().c_str());
        QMessageBox::critical(nullptr, QStringLiteral("Convert Assistant"), QString::fromStdString(files.error()));
        return 1;
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir(folder).exists())
        folder = QDir::homePath();
    assistant_window window(files.value(), folder);
    window.show();
    return application.exec();
}
