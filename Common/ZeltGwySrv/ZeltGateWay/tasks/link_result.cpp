#include "Common/ZeltGwySrv/ZeltGateWay/tasks/link_result.h"

#include <chrono>
#include <cstdio>
#include <string>

#include <QEventLoop>
#include <QGuiApplication>

#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_progress.h"
#include "ConvUtils/diag_log.h"
#include "ZeltiManageAddon_UI/desktop_notification.h"
#include "ZeltiManageAddon_UI/failure_box.h"
#include "platform/process/process.h"

namespace {

// How long a notification's Open stays offered before it is withdrawn.
constexpr auto open_offered_for = std::chrono::minutes(5);
constexpr char summary[] = "PDF stored";

void print_error_lines(const run_outcome& outcome) {
    for (const std::string& line : outcome.error_lines()) {
        const std::string whole = line + "\n";
        std::fwrite(whole.data(), 1, whole.size(), stderr);  // one call: one line
    }
    std::fflush(stderr);
}

// Qt's offscreen platform draws for nobody: a window there would wait for
// an answer that never comes. Standard error and the exit status tell it.
bool windows_are_seen() {
    return QGuiApplication::platformName() != QStringLiteral("offscreen");
}

void show_failures(run_progress& progress) {
    print_error_lines(progress.outcome());
    if (!windows_are_seen())
        return;
    std::string details;
    for (const std::string& line : progress.log_lines())
        details += line + "\n";
    QStringList failures;
    for (const std::string& line : progress.outcome().failure_lines())
        failures << QString::fromStdString(line);
    show_failure_box(progress.window(), failures, QString::fromStdString(progress.outcome().stored_all_the_same()),
                     QString::fromStdString(details));
}

// Opens each stored PDF with the desktop's viewer.
void open_stored(run_progress& progress) {
    progress.keep_open_copies();
    for (const auto& pdf : progress.outcome().stored()) {
        // A group of its own: the viewer outlives this run.
        if (auto viewer = platform::spawn_unwaited({"/usr/bin/xdg-open", pdf.file}, {.new_process_group = true});
            !viewer.ok())
            diag_log(2, "open: %s", viewer.error().text().c_str());
    }
}

// Shows the result in the progress window with Open and Close; true when
// Open was chosen.
bool open_chosen_in_window(ProgressDlg& window, const QString& summary, const QString& body) {
    window.show_result(summary, body);
    window.show();
    window.raise();
    window.activateWindow();
    QEventLoop loop;
    QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return window.open_chosen();
}

}  // namespace

int present_link_result(run_progress& progress, const std::function<void()>& release) {
    const run_outcome& outcome = progress.outcome();
    if (outcome.cancelled())
        return 0;
    if (outcome.has_failures()) {
        show_failures(progress);
        return 1;
    }
    if (outcome.stored().empty())
        return 0;
    const QString body = QString::fromStdString(outcome.stored_text());
    if (auto notification = desktop_notification::show(QString::fromUtf8(summary), body)) {
        if (ProgressDlg* window = progress.progress_window())
            window->hide();
        release();
        if (notification->wait_for_open(open_offered_for))
            open_stored(progress);
        return 0;
    }
    ProgressDlg* window = progress.progress_window();
    if (window && windows_are_seen() && open_chosen_in_window(*window, QString::fromUtf8(summary), body))
        open_stored(progress);
    return 0;
}
