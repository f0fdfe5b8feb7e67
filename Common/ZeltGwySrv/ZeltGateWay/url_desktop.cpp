#include "Common/ZeltGwySrv/ZeltGateWay/url_desktop.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>

#include "ConvUtils/desktop/qt_desktop.h"

namespace {

// QApplication keeps references to these for its whole life.
int qt_argc = 1;
char qt_program[] = "ZeltGateWay";
char* qt_argv[] = {qt_program, nullptr};

void no_display(const std::string& why) {
    std::fprintf(stderr, "ZeltGateWay: cannot show the dialogs, no display: %s\n", why.c_str());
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

std::unique_ptr<url_desktop> url_desktop::open() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        no_display("neither DISPLAY nor WAYLAND_DISPLAY is set");
        return nullptr;
    }
    const QtMessageHandler previous = qInstallMessageHandler(while_starting);
    auto application = std::make_unique<QApplication>(qt_argc, qt_argv);
    qInstallMessageHandler(previous);
    // The display opened: what Qt noted on the way is passed on as usual.
    for (const auto& [type, message] : std::exchange(start_messages, {}))
        qt_message_output(type, QMessageLogContext(), message);
    // The conversion helpers' messages become message boxes from now on.
    use_qt_desktop();
    return std::unique_ptr<url_desktop>(new url_desktop(std::move(application)));
}

url_desktop::url_desktop(std::unique_ptr<QApplication> application) : application_(std::move(application)) {}

url_desktop::~url_desktop() = default;
