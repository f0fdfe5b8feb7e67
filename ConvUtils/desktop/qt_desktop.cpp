#include "ConvUtils/desktop/qt_desktop.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <functional>
#include <memory>
#include <thread>

#include "ConvUtils/conv_desktop.h"
#include "ConvUtils/desktop/plain_text.h"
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
        plain_message_box(nullptr, QMessageBox::NoIcon, qt_text(title), qt_text(text));
    }

    void set_window_enabled(HWND window, bool enabled) override { window->setEnabled(enabled); }

    platform::result<int> wait_for_exit(pid_t pid) override {
        if (on_window_thread()) {
            if (auto ended = platform::process_descriptor(pid); ended.ok())
                serve_windows_until_readable(ended.value().get());
        }
        return platform::wait_for_exit(pid);
    }

    void run_while_serving(const std::function<void()>& work) override {
        if (!on_window_thread()) {
            work();
            return;
        }
        // The work blocks on a thread of its own; a local event loop serves
        // the windows until it says it is done (a queued call, safe from any
        // thread and never lost, even before the loop runs).
        QEventLoop loop;
        std::thread worker([&] {
            work();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
    }

private:
    // Windows live on the application's thread; a helper called on another
    // (the assistant converts on one) simply waits.
    static bool on_window_thread() {
        return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    // A child's descriptor becomes readable when it ends; until then a
    // local event loop serves the windows, as a message pump would.
    static void serve_windows_until_readable(int fd) {
        QEventLoop loop;
        QSocketNotifier notifier(fd, QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

}  // namespace

void use_qt_desktop() {
    set_conv_desktop(std::make_unique<qt_desktop>());
}
