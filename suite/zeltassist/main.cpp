// zeltassist FILE-LIST: the convert assistant. Shows the files the list
// names and converts the chosen ones to PDF. Exit status 0, or 1 when there
// is no display, the list cannot be read or the last run left a chosen file
// unconverted; 2 for a wrong call.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>

#include "ConvUtils/desktop/plain_text.h"
#include "ConvUtils/desktop/qt_application.h"
#include "suite/zeltassist/assistant_window.h"
#include "suite/zeltassist/file_list.h"

int main(int argc, char** argv) {
    const auto application = open_qt_application(argc, argv, "zeltassist: cannot show its window");
    if (!application)
        return 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: zeltassist FILE-LIST\n");
        return 2;
    }
    auto files = read_file_list(argv[1]);
    if (!files.ok()) {
        std::fprintf(stderr, "zeltassist: %s\n", files.error().c_str());
        plain_message_box(nullptr, QMessageBox::Critical, QStringLiteral("Convert Assistant"),
                          QString::fromStdString(files.error()));
        return 1;
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir(folder).exists())
        folder = QDir::homePath();
    assistant_window window(files.value(), folder);
    window.show();
    const int status = application->exec();
    return status != 0 || window.not_converted() > 0 ? 1 : 0;
}
