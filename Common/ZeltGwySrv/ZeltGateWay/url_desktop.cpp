#include "Common/ZeltGwySrv/ZeltGateWay/url_desktop.h"

#include <utility>

#include <QApplication>

#include "ConvUtils/desktop/qt_application.h"
#include "ConvUtils/desktop/qt_desktop.h"

namespace {

// QApplication keeps references to these for its whole life.
int qt_argc = 1;
char qt_program[] = "ZeltGateWay";
char* qt_argv[] = {qt_program, nullptr};

}  // namespace

std::unique_ptr<url_desktop> url_desktop::open() {
    auto application = open_qt_application(qt_argc, qt_argv, "ZeltGateWay: cannot show the dialogs");
    if (!application)
        return nullptr;
    // The conversion helpers' messages become message boxes from now on.
    use_qt_desktop();
    return std::unique_ptr<url_desktop>(new url_desktop(std::move(application)));
}

url_desktop::url_desktop(std::unique_ptr<QApplication> application) : application_(std::move(application)) {}

url_desktop::~url_desktop() = default;
