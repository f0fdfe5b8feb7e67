#pragma once

// For tests: answers the modal windows (dialogs run with exec()) that come
// up, in order, from inside their own loops: the n-th answer gets the n-th
// window once it shows. A window may open the next one (a question) from
// its answer.

#include <functional>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class modal_answers {
public:
    explicit modal_answers(std::vector<std::function<void(QWidget&)>> answers) : answers_(std::move(answers)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* window = QApplication::activeModalWidget();
            if (!window || !window->isVisible() || window == last_ || next_ >= answers_.size())
                return;
            last_ = window;
            // Answered from a call of its own: an answer that opens the next
            // window (which runs its own loop) must not hold up this timer.
            QMetaObject::invokeMethod(
                window, [this, window, n = next_++] { answers_[n](*window); }, Qt::QueuedConnection);
        });
        timer_.start(10);
    }

    // How many windows were answered.
    size_t answered() const { return next_; }

private:
    std::vector<std::function<void(QWidget&)>> answers_;
    size_t next_ = 0;
    QPointer<QWidget> last_;
    QTimer timer_;
};
