/*
 * Shows a window that lets the user tick documents and convert each of them to PDF in a chosen
 * folder, one at a time on a worker thread. convert() collects the ticked rows, and a QThread runs
 * one print_job per file. Each result is posted back to the GUI thread through a queued call to
 * file_done. run_ended follows when the thread finishes: it writes the summary, closes the window
 * if asked, or offers to open the PDFs. The only data both threads touch is run_state, under its
 * mutex: the cancel flag and the job under way.
 */
#include "suite/zeltassist/assistant_window.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/desktop/plain_text.h"
#include "ConvUtils/print_job.h"
#include "platform/text/utf.h"
#include "suite/conversion/convert_policy.h"
#include "suite/zeltassist/pdf_target.h"

namespace {

// Only rows that can be converted hold their full path under this role.
constexpr int path_role = Qt::UserRole;

// An empty path stands for a document that could not be fetched; such rows and missing files get a
// label but no path.
QListWidgetItem* file_item(const std::string& path) {
    auto* item = new QListWidgetItem;
    const QString file = QString::fromStdString(path);
    if (path.empty() || !QFileInfo(file).isFile()) {
        item->setText(path.empty() ? QStringLiteral("(a document that could not be fetched)")
                                   : QFileInfo(file).fileName() + QStringLiteral(" (missing)"));
        // Without ItemIsEnabled the row is greyed out and its box cannot be ticked, so convert(),
        // which takes ticked rows only, passes over it.
        item->setFlags(Qt::ItemIsUserCheckable);  // shown, never chosen
        item->setCheckState(Qt::Unchecked);
        return item;
    }
    item->setText(QFileInfo(file).fileName());
    item->setToolTip(plain_tooltip(file));
    item->setData(path_role, file);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    return item;
}

// counted(1, ...) gives "1 file is missing"; counted(3, ...) gives "3 files are missing".
QString counted(int count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(count == 1 ? one : many));
}

// Why no file of the list can be chosen, or "" when one can.
QString why_none_can_be_converted(const std::vector<std::string>& files) {
    int not_fetched = 0;
    int missing = 0;
    for (const std::string& file : files) {
        if (file.empty())
            ++not_fetched;
        else if (!QFileInfo(QString::fromStdString(file)).isFile())
            ++missing;
    }
    // One usable file is enough: three files of which two are missing give 0 + 2 < 3, so "" is
    // returned.
    if (not_fetched + missing < static_cast<int>(files.size()))
        return {};
    // An empty list fails the test above (0 < 0 is false), so it is caught here instead of being
    // reported as zero of each.
    if (files.empty())
        return QStringLiteral("The list names no document to convert.");
    QStringList reasons;
    if (not_fetched > 0)
        reasons << counted(not_fetched, "document could not be fetched from the DMS",
                           "documents could not be fetched from the DMS");
    if (missing > 0)
        reasons << counted(missing, "file is missing", "files are missing");
    // One document not fetched and two missing give "None of these documents can be converted: 1
    // document could not be fetched from the DMS, 2 files are missing."
    return QStringLiteral("None of these documents can be converted: %1.").arg(reasons.join(QStringLiteral(", ")));
}

// What one conversion came to: the PDF, or why there is none.
struct conversion_result {
    // Empty when there is no PDF; file_done tells success from failure by this field alone.
    QString pdf;
    QString cause;   // in words, for the list
    QString detail;  // the print program's own line
};

// Runs on the worker thread. A job that ends as converted still counts as a failure when its
// target is absent or empty, and the source path then becomes the detail.
conversion_result convert_one(const std::string& source, const std::string& target, print_job& job) {
    const print_job::outcome outcome = job.run(convert_timeout());
    if (outcome.how != print_job::ending::converted)
        return {{}, QString::fromStdString(failure_cause(outcome)), QString::fromStdString(outcome.message)};
    const QFileInfo made(QString::fromStdString(target));
    if (!made.isFile() || made.size() == 0)
        return {{}, QStringLiteral("no PDF came out of it"), QString::fromStdString(source)};
    return {made.filePath(), {}, {}};
}

}  // namespace

// What the window and its worker thread share during a run.
struct assistant_window::run_state {
    // Guards both fields below; cancel() on the GUI thread and the worker thread both take it.
    std::mutex mutex;
    bool cancelled = false;
    // Set by the worker just before each job and cleared right after, so cancel() can reach the
    // job while it runs.
    std::shared_ptr<print_job> current;  // the conversion under way, if any
};

assistant_window::assistant_window(const std::vector<std::string>& files, const QString& output_folder, QWidget* parent)
    : QWidget(parent) {
    setWindowTitle(QStringLiteral("Convert Assistant"));

    auto* intro = new QLabel(QStringLiteral("Choose the documents to convert to PDF:"), this);
    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("files"));
    for (const std::string& file : files)
        files_->addItem(file_item(file));

    auto* folder_label = new QLabel(QStringLiteral("Save the PDF files in:"), this);
    folder_ = new QLineEdit(output_folder, this);
    folder_->setObjectName(QStringLiteral("folder"));
    browse_ = new QPushButton(QStringLiteral("&Browse..."), this);
    browse_->setObjectName(QStringLiteral("browse"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setFormat(QStringLiteral("%v of %m"));
    progress_->setTextVisible(false);  // until there is a count to show
    progress_->setValue(0);
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);  // it quotes causes that name files
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    convert_ = new QPushButton(QStringLiteral("&Convert"), this);
    convert_->setObjectName(QStringLiteral("convert"));
    convert_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("C&ancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setEnabled(false);  // only while converting
    close_ = new QPushButton(QStringLiteral("C&lose"), this);
    close_->setObjectName(QStringLiteral("close"));

    connect(browse_, &QPushButton::clicked, this, &assistant_window::choose_folder);
    connect(convert_, &QPushButton::clicked, this, &assistant_window::convert);
    connect(cancel_, &QPushButton::clicked, this, &assistant_window::cancel);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);

    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(folder_, 1);
    folder_row->addWidget(browse_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(convert_);
    buttons->addWidget(cancel_);
    buttons->addWidget(close_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(intro);
    column->addWidget(files_, 1);
    column->addWidget(folder_label);
    column->addLayout(folder_row);
    column->addWidget(progress_);
    column->addLayout(buttons);
    resize(560, 380);
    // Centres the window on the primary screen's usable area when there is a screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // When no row can be converted, Convert starts out disabled and Close becomes the default
    // button, so Enter dismisses the window.
    if (const QString none = why_none_can_be_converted(files); !none.isEmpty()) {
        status_->setText(none);
        convert_->setEnabled(false);
        close_->setDefault(true);
    }
}

// The worker's lambda uses `this`, so the window cancels the job under way and waits for the
// thread before it goes.
assistant_window::~assistant_window() {
    if (worker_) {
        cancel();
        worker_->wait();
    }
}

// An empty result means the dialog was cancelled, and the folder already shown stays.
void assistant_window::choose_folder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Save the PDF files in"), folder_->text());
    if (!folder.isEmpty())
        folder_->setText(folder);
}

// During a run only Cancel is usable, so the list, the folder and Close cannot change while the
// worker reports on rows.
void assistant_window::set_running(bool running) {
    for (QWidget* control : std::initializer_list<QWidget*>{files_, folder_, browse_, convert_, close_})
        control->setEnabled(!running);
    cancel_->setEnabled(running);
    if (running)
        cancel_->setFocus();
}

void assistant_window::convert() {
    // A click while a run is under way does nothing.
    if (worker_)
        return;
    const QString folder = folder_->text();
    if (!QFileInfo(folder).isDir()) {
        status_->setText(QStringLiteral("Choose an existing folder for the PDF files."));
        return;
    }
    // Each job keeps its row, so file_done can mark the right item even when unticked rows lie
    // between the ticked ones.
    std::vector<std::pair<int, std::string>> jobs;
    for (int row = 0; row < files_->count(); ++row) {
        const QListWidgetItem* item = files_->item(row);
        if (item->checkState() == Qt::Checked)
            jobs.emplace_back(row, item->data(path_role).toString().toStdString());
    }
    if (jobs.empty()) {
        status_->setText(QStringLiteral("Choose at least one document."));
        return;
    }
    // The results of a previous run are dropped, and the labels are reset below, so an earlier " -
    // not converted" suffix does not pile up.
    converted_.clear();
    causes_.clear();
    not_converted_ = 0;
    for (const auto& [row, source] : jobs) {
        QListWidgetItem* item = files_->item(row);
        item->setText(QFileInfo(QString::fromStdString(source)).fileName());
        item->setToolTip(QString::fromStdString(source));
    }
    // One step per job; file_done advances the bar by one for each result.
    progress_->setRange(0, static_cast<int>(jobs.size()));
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%v of %m"));
    progress_->setTextVisible(true);
    status_->setText(QStringLiteral("Converting..."));
    set_running(true);

    // Counted before `jobs` is moved into the worker.
    const int chosen = static_cast<int>(jobs.size());
    // A fresh state for each run. The worker holds its own reference, so the state outlives
    // run_.reset() in run_ended.
    run_ = std::make_shared<run_state>();
    // The worker gets its own copies of the jobs and the folder, so it reads nothing from the
    // widgets; it uses `this` only to post results back.
    worker_ = QThread::create([this, state = run_, jobs = std::move(jobs), folder = folder.toStdString()] {
        for (const auto& [row, source] : jobs) {
            // One after another: each conversion runs a whole office suite.
            const std::string target = pdf_target(folder, source);
            conversion_result result;
            // A file that yields no print command is reported as having a path too long for the
            // print program.
            if (const auto command =
                    CConvUtils::PrintCommand(platform::to_utf16(source), platform::to_utf16(target), false, false)) {
                auto job = std::make_shared<print_job>(command->argv);
                {
                    const std::lock_guard lock(state->mutex);
                    if (state->cancelled)
                        job->cancel();  // it then starts nothing
                    state->current = job;
                }
                result = convert_one(source, target, *job);
                // Cleared under the lock, so cancel() finds no job between files.
                const std::lock_guard lock(state->mutex);
                state->current.reset();
            } else {
                result.cause = QStringLiteral("its path is too long for the print program");
                result.detail = QString::fromStdString(source);
            }
            // Queued, so file_done runs on the GUI thread, which owns the widgets; the result is
            // copied into the call.
            QMetaObject::invokeMethod(
                this, [this, row = row, result] { file_done(row, result.pdf, result.cause, result.detail); },
                Qt::QueuedConnection);
        }
    });
    // The connection crosses threads and is therefore queued, so run_ended runs on the GUI thread
    // after the file_done calls the worker posted.
    connect(worker_, &QThread::finished, this, [this, chosen] { run_ended(chosen); });
    worker_->start();
}

void assistant_window::cancel() {
    // Only a run under way has anything to cancel.
    if (!run_)
        return;
    // The worker takes the same lock, so a job about to start sees the flag and a job already
    // running is cancelled.
    const std::lock_guard lock(run_->mutex);
    run_->cancelled = true;
    if (run_->current)
        run_->current->cancel();
    status_->setText(QStringLiteral("Cancelling..."));
}

void assistant_window::file_done(int row, const QString& pdf, const QString& cause, const QString& detail) {
    QListWidgetItem* item = files_->item(row);
    // The cause is kept for run_ended's summary; the suffix added to the label is removed again by
    // the next convert().
    if (pdf.isEmpty()) {
        ++not_converted_;
        causes_.push_back(cause);
        item->setText(item->text() + QStringLiteral(" - not converted: ") + cause);
        if (!detail.isEmpty())
            item->setToolTip(plain_tooltip(detail));
    } else {
        converted_.push_back(pdf.toStdString());
        item->setToolTip(plain_tooltip(pdf));
    }
    progress_->setValue(progress_->value() + 1);
}

void assistant_window::run_ended(int chosen) {
    // deleteLater, because the signal being handled came from this thread object.
    worker_->deleteLater();
    worker_ = nullptr;
    // Read before the reset; the worker has ended, so nothing else writes the flag now.
    const bool cancelled = run_->cancelled;
    run_.reset();
    set_running(false);
    // The bar ends at what was converted, so a run with failures never
    // looks complete.
    progress_->setFormat(QStringLiteral("%v of %m converted"));
    // With 3 files chosen and 2 converted, the bar ends at "2 of 3 converted".
    progress_->setValue(static_cast<int>(converted_.size()));
    QString summary = QStringLiteral("Converted %1 of %2.").arg(static_cast<int>(converted_.size())).arg(chosen);
    if (cancelled) {
        summary = QStringLiteral("Cancelled. ") + summary;
    } else if (not_converted_ > 0) {
        // causes_ is not empty here because each failure pushed one. Two failures with the cause
        // "no PDF came out of it" give " Not converted: 2 (no PDF came out of it)."
        const bool one_cause = std::all_of(causes_.begin(), causes_.end(),
                                           [this](const QString& cause) { return cause == causes_.front(); });
        summary += QStringLiteral(" Not converted: %1 (%2).")
                       .arg(not_converted_)
                       .arg(one_cause ? causes_.front() : QStringLiteral("the reason is beside each file"));
    }
    status_->setText(summary);
    emit finished();
    // A close asked for during the run happens now, without offering to open anything.
    if (close_when_ended_) {
        close();
        return;
    }
    if (!converted_.empty())
        offer_to_open();
}

void assistant_window::offer_to_open() {
    const int count = static_cast<int>(converted_.size());
    const QString question =
        count == 1 ? QStringLiteral("The PDF is ready in %1.\nOpen it now?").arg(folder_->text())
                   : QStringLiteral("%1 PDFs are ready in %2.\nOpen them now?").arg(count).arg(folder_->text());
    const auto answer =
        plain_message_box(this, QMessageBox::Question, windowTitle(), question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Each PDF is handed to the desktop's default handler for local files.
    for (const std::string& pdf : converted_)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(pdf)));
}

void assistant_window::closeEvent(QCloseEvent* event) {
    if (!worker_) {
        event->accept();
        return;
    }
    // Closing while converting cancels; the window goes once the running
    // conversion has been ended, so no PDF is left half written.
    close_when_ended_ = true;
    cancel();
    // Ignoring the event keeps the window open until run_ended closes it.
    event->ignore();
}
