#include "ConvUtils/desktop/qt_application.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <QApplication>

namespace {

// The first words of the line that says there is no display.
std::string no_display_line;

void no_display(const std::string& why) {
    std::fprintf(stderr, "%s, no display: %s\n", no_display_line.c_str(), why.c_str());
}

// What Qt says while it connects to the display. Qt ends the process with
// abort() after a fatal message; we end it first, with one line and status 1.
std::vector<std::pair<QtMsgType, QString>> start_messages;

void while_starting(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        no_display(start_messages.empty() ? message.toStdString() : start_messages.front().second.toStdString());
        std::fflush(stderr);
        std::_Exit(1);
    }
    start_messages.emplace_back(type, message);
}

}  // namespace

std::unique_ptr<QApplication> open_qt_application(int& argc, char** argv, const std::string& cannot_show) {
    no_display_line = cannot_show;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        no_display("neither DISPLAY nor WAYLAND_DISPLAY is set");
        return nullptr;
    }
    const QtMessageHandler previous = qInstallMessageHandler(while_starting);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    // The display opened: what Qt noted on the way is passed on as usual.
    for (const auto& [type, message] : std::exchange(start_messages, {}))
        qt_message_output(type, QMessageLogContext(), message);
    return application;
}
