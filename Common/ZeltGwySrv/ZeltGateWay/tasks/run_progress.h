#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_outcome.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/task_support.h"
#include "ZeltiManageAddon_UI/ProgressDlg.h"
#include "platform/folder/temp_folder.h"

class QWidget;
class simple_log;

// What the person sees of a link run while it works, and what the run
// learns from them: the progress window (one row per document, Cancel),
// the outcome the end of the run presents, and every log record of the
// run for the failure box's details. Used on the main thread.
class run_progress {
public:
    // Watches `log` (may be null) for the run's records. Removes the PDFs
    // that earlier runs kept for Open more than a day ago (open_copies.h).
    explicit run_progress(std::shared_ptr<simple_log> log);
    ~run_progress();

    run_progress(const run_progress&) = delete;
    run_progress& operator=(const run_progress&) = delete;

    // Opens the window with a row per document, all waiting.
    void begin(const document_list& documents);

    // Names `document`'s row anew, once the store has described it.
    void relabel(const doc_description& document);

    // Shows where `document` stands, and lets the window answer meanwhile.
    void set_stage(const doc_description& document, ProgressDlg::stage now);

    // `document` failed for `cause` (UTF-8 words).
    void fail(const doc_description& document, const std::string& cause);

    // `document` was not stored by the person's choice (a cancelled
    // question): shown with `reason`, and no failure of the run.
    void skip(const doc_description& document, const std::string& reason);

    // The PDF `pdf` holding `parts` (one document, or every one of a merge)
    // was stored as `text` ("NAME (ID)", or the local copy's path when
    // `local`). A PDF stored in the DMS is kept aside for Open (in open/ of
    // the temporary folder) until the run's end.
    void stored(const document_list& parts, const std::string& text, const std::u16string& pdf, bool local);

    // Whether the person cancelled.
    bool cancelled() const { return outcome_.cancelled(); }

    // The window, for the run's dialogs to open above; null before begin.
    QWidget* window() const;
    ProgressDlg* progress_window() const { return window_.get(); }

    run_outcome& outcome() { return outcome_; }

    // The run's log records, one "time, message" line each.
    std::vector<std::string> log_lines() const;

    // Brings the run's window forward (its open dialog, if any): a second
    // start of the same link asks for this.
    void come_forward() const;

    // Keeps the PDFs set aside for Open (once it was chosen) after the run.
    void keep_open_copies();

private:
    void cancel();
    int row_of(const doc_description& document) const;

    std::shared_ptr<simple_log> log_;
    std::shared_ptr<std::vector<std::string>> lines_;  // filled by the log's watcher
    std::unique_ptr<ProgressDlg> window_;
    std::map<const doc_description*, int> rows_;
    run_outcome outcome_;
    std::optional<platform::temp_folder> open_copies_;
};

// How `document` is named to a person: "NAME (ID)", or the id as the link
// gave it when the DMS gave no name; control characters shown as `\xHH`.
std::string document_label(const doc_description& document);
