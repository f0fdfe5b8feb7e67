#include "ConvUtils/desktop/qt_desktop.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QWidget>

#include <memory>

#include "ConvUtils/conv_desktop.h"
#include "platform/process/process.h"

namespace {

QString qt_text(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

class qt_desktop : public conv_desktop {
public:
    void show_message(std::u16string_view title, std::u16string_view text) override {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            print_message_line(title, text);
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, qt_text(title), qt_text(text), QMessageBox::Ok);
        box.exec();
    }

    void set_window_enabled(HWND window, bool enabled) override { window->setEnabled(enabled); }

    platform::result<int> wait_for_exit(pid_t pid) override {
        // The child's descriptor becomes readable when it ends; until then
        // a local event loop serves the windows, as a message pump would.
        auto ended = platform::process_descriptor(pid);
        if (ended.ok() && QCoreApplication::instance()) {
            QEventLoop loop;
            QSocketNotifier notifier(ended.value().get(), QSocketNotifier::Read);
            QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return platform::wait_for_exit(pid);
    }
};

}  // namespace

void use_qt_desktop() {
    set_conv_desktop(std::make_unique<qt_desktop>());
}
