/*
 * Connects a link run to the person watching it. The constructor sweeps old Open copies and hooks
 * a log watcher that fills the shared lines_ vector; the destructor unhooks it. begin builds one
 * progress row per document, keyed by the document's address. set_stage, fail, skip and stored
 * update those rows and process events so that a Cancel is taken between steps. cancel marks the
 * outcome once and stops conversions and DMS requests. stored copies DMS PDFs into an open/ folder
 * made on first need.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_progress.h"

#include <cpprest/json.h>

#include <QApplication>
#include <QCoreApplication>

#include "Common/ZeltGwySrv/ZeltGateWay/tasks/open_copies.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_outcome.h"
#include "ConvUtils/conversion_cancel.h"
#include "ConvUtils/diag_log.h"
#include "ConvUtils/simple_log.h"
#include "platform/filesystem/replacement_file.h"
#include "platform/text/escape_controls.h"
#include "platform/text/utf.h"

namespace {

// The "id" of a JSON reference string, or the whole text when it has none.
std::string reference_id(const std::u16string& reference) {
    // For example, '{"id":"123"}' gives "123", while the text abc is not JSON and is returned as
    // is.
    const std::string text = platform::to_utf8(reference);
    try {
        const web::json::value value = web::json::value::parse(text);
        // Valid JSON that is not an object, or has no string "id", is also named by its whole
        // text.
        if (value.is_object() && value.has_string_field("id"))
            return value.at("id").as_string();
    } catch (const std::exception&) {
        // not JSON: named as given
    }
    return text;
}

}  // namespace

std::string document_label(const doc_description& document) {
    // A line break or a terminal sequence in a name would forge lines of
    // its own, in the window as on the terminal.
    const std::string id = platform::escape_controls(reference_id(document.ref));
    if (document.name.empty())
        return id;
    return platform::escape_controls(platform::to_utf8(document.name)) + " (" + id + ")";
}

run_progress::run_progress(std::shared_ptr<simple_log> log)
    : log_(std::move(log)), lines_(std::make_shared<std::vector<std::string>>()) {
    remove_old_open_copies();
    if (log_)
        log_->watch(
            [lines = lines_](const log_record& record) { lines->push_back(record.time() + ", " + record.message()); });
}

run_progress::~run_progress() {
    if (log_)
        log_->watch(nullptr);
}

void run_progress::begin(const document_list& documents) {
    window_ = std::make_unique<ProgressDlg>();
    // The lambda captures this; the connection goes with window_, which this object owns.
    QObject::connect(window_.get(), &ProgressDlg::cancel_requested, [this] { cancel(); });
    // Rows are found by pointer, so later calls must pass the same doc_description objects.
    for (const auto& document : documents)
        rows_[document.get()] = window_->add_document(QString::fromStdString(document_label(*document)));
    window_->show();
    // Paints the window before the run's first blocking step.
    QCoreApplication::processEvents();
}

int run_progress::row_of(const doc_description& document) const {
    const auto row = rows_.find(&document);
    // -1 marks a document that was not passed to begin.
    return row == rows_.end() ? -1 : row->second;
}

void run_progress::relabel(const doc_description& document) {
    if (window_)
        window_->set_label(row_of(document), QString::fromStdString(document_label(document)));
}

void run_progress::set_stage(const doc_description& document, ProgressDlg::stage now) {
    if (window_)
        window_->set_stage(row_of(document), now);
    // Paints the window and takes a Cancel clicked between two steps.
    QCoreApplication::processEvents();
}

void run_progress::fail(const doc_description& document, const std::string& cause) {
    // The label is built at failure time, so a name given by relabel is the one reported; the
    // outcome is recorded even without a window.
    outcome_.add_failure(document_label(document), cause);
    if (window_)
        window_->set_stage(row_of(document), ProgressDlg::stage::failed, QString::fromStdString(cause));
    QCoreApplication::processEvents();
}

void run_progress::skip(const doc_description& document, const std::string& reason) {
    // Unlike fail, skip adds nothing to the outcome.
    if (window_)
        window_->set_stage(row_of(document), ProgressDlg::stage::skipped, QString::fromStdString(reason));
    QCoreApplication::processEvents();
}

void run_progress::stored(const document_list& parts, const std::string& text, const std::u16string& pdf, bool local) {
    std::string file = platform::to_utf8(pdf);
    // A local PDF keeps its own path.
    if (!local) {
        // The run removes its PDFs when it ends; Open shows a copy of its own.
        if (!open_copies_) {
            // The folder is made for the first DMS PDF; after a failure open_copies_ stays empty,
            // so the next call tries again.
            if (auto folder = create_open_copies_folder(); folder.ok())
                open_copies_.emplace(std::move(folder.value()));
            else
                diag_log(1, "run_progress: no folder for Open: %s", folder.error().text().c_str());
        }
        if (open_copies_) {
            // The run's PDF names are its own already: the copies keep them.
            const std::string copy = open_copies_->path() + "/" + platform::to_utf8(file_name_of(pdf));
            // If the copy fails, Open shows the run's own PDF instead.
            if (auto copied = platform::copy_file_over(file, copy); copied.ok())
                file = copy;
            else
                diag_log(1, "run_progress: copy for Open: %s", copied.error().text().c_str());
        }
    }
    outcome_.add_stored(text, file);
    // Every part of a merge is marked done by its one PDF.
    for (const auto& part : parts)
        if (window_)
            window_->set_stage(row_of(*part), ProgressDlg::stage::done);
    QCoreApplication::processEvents();
}

QWidget* run_progress::window() const {
    return window_.get();
}

std::vector<std::string> run_progress::log_lines() const {
    return *lines_;
}

void run_progress::come_forward() const {
    // An open modal dialog comes first, so a question in progress is what comes forward.
    QWidget* front = QApplication::activeModalWidget();
    if (!front)
        front = window_.get();
    // Before begin, with no dialog open, there is nothing to show.
    if (!front)
        return;
    front->show();
    front->raise();
    front->activateWindow();
}

void run_progress::keep_open_copies() {
    if (open_copies_)
        open_copies_->keep();
}

void run_progress::cancel() {
    // Only the first Cancel acts, so conversions and DMS requests are cancelled once.
    if (outcome_.cancelled())
        return;
    outcome_.set_cancelled();
    cancel_conversions();
    DMS_connector_handler::cancel_requests();
    task_log(log_, "INFO: cancelled by the user");
}
