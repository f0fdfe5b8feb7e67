// zeltassist FILE-LIST: the convert assistant. Shows the files the list
// names and converts the chosen ones to PDF. Exit status 0, or 1 when there
// is no display, the list cannot be read or the last run left a chosen file
// unconverted; 2 for a wrong call. When it closes (also on SIGTERM, SIGINT
// or SIGHUP) it removes the list file and the copies the gateway made for
// it (handed_files.h).
#include <csignal>
#include <cstdio>

// Before Qt's headers, whose "signals" keyword would rewrite it.
#include "platform/signals/signal_watch.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStandardPaths>

#include "ConvUtils/desktop/plain_text.h"
#include "ConvUtils/desktop/qt_application.h"
#include "suite/zeltassist/assistant_window.h"
#include "suite/zeltassist/file_list.h"
#include "suite/zeltassist/handed_files.h"

int main(int argc, char** argv) {
    // Before any thread: a signal to end becomes an orderly close.
    auto ending_signals =
        platform::signal_watch::open({SIGTERM, SIGINT, SIGHUP}, platform::signal_watch::on_end::keep_blocked);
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
        remove_handed_files(find_handed_files(argv[1], {}));
        plain_message_box(nullptr, QMessageBox::Critical, QStringLiteral("Convert Assistant"),
                          QString::fromStdString(files.error()));
        return 1;
    }
    const handed_files handed = find_handed_files(argv[1], files.value());
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir(folder).exists())
        folder = QDir::homePath();
    int status = 0;
    {
        assistant_window window(files.value(), folder);
        std::unique_ptr<QSocketNotifier> ending;
        if (ending_signals.ok()) {
            ending = std::make_unique<QSocketNotifier>(ending_signals.value().fd(), QSocketNotifier::Read);
            QObject::connect(ending.get(), &QSocketNotifier::activated, application.get(), &QApplication::quit);
        }
        window.show();
        status = application->exec() != 0 || window.not_converted() > 0 ? 1 : 0;
    }  // a conversion still running is ended here, before its document goes
    remove_handed_files(handed);
    return status;
}
