#pragma once

#include <memory>
#include <set>
#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/base/save_mode.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/attach_handler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/task_support.h"

class DMS_connector_handler;
namespace platform {
class temp_folder;
}  // namespace platform
class run_progress;
class simple_log;

// The create-PDF command: fetches the referenced documents from the DMS,
// converts each to PDF, lets the user sort and merge them and choose how
// the result is stored, and stores it back into the DMS or into a local
// file. Runs on the main thread of a program with a QApplication; every
// failure goes to the log, and to `progress` (the person's view of the run:
// each document's stage, failures with their causes, what was stored, and
// the person's Cancel, after which nothing more is stored).
class create_pdf_task {
public:
    // `references`: the JSON reference strings, sorted. `server` gets the
    // repair of a scheme that lost its colon. `progress` outlives the task.
    create_pdf_task(std::shared_ptr<simple_log> log, std::shared_ptr<DMS_connector_handler> connector,
                    std::unique_ptr<attach_handler> merger, std::u16string connector_name, std::u16string server,
                    std::set<std::u16string> references, run_progress& progress);
    virtual ~create_pdf_task();

    create_pdf_task(const create_pdf_task&) = delete;
    create_pdf_task& operator=(const create_pdf_task&) = delete;

    // Runs the whole task: usage event, descriptions, the merge-and-sort
    // dialog (more than one reference), all downloads, then conversions and
    // saves, then the clean-up of every opened and stored document and
    // every temporary PDF.
    void do_work();

    // Asks with the how-to-save dialog how `document`'s PDF is stored;
    // empty when the user cancelled.
    save_mode how_to_save(const doc_description& document);

    // Lets the user pick a file with the save-file dialog and copies `path`
    // there; true only when the copy was made. The dialog stays open, with
    // a message, until the chosen folder exists and the chosen file can be
    // made or replaced; it opens in the folder used last.
    bool new_local_save(const std::u16string& path);

private:
    // Asks which documents to take and how; false when the person cancelled.
    bool ask_merge(save_mode& mode, bool& merge);
    void download(doc_description& document, const platform::temp_folder& folder);
    // Converts local_file to pdf_file; logs a failure and shows its cause.
    bool convert(doc_description& document);
    void merge_and_store(save_mode mode);
    void convert_and_store_each(save_mode mode);
    // Stores `document`'s PDF; true when it was stored. `parts` are the
    // documents it holds (itself, or every document of a merge).
    bool store(int32_t mode, doc_description& document, const document_list& parts);
    void fail_all(const document_list& parts, const std::string& cause);
    void clean_up();

    std::shared_ptr<simple_log> log_;
    std::shared_ptr<DMS_connector_handler> connector_;
    std::unique_ptr<attach_handler> merger_;
    std::u16string connector_name_;
    std::u16string server_;
    std::set<std::u16string> references_;
    document_list documents_;
    unsigned pdf_folders_ = 0;  // the folders made so far inside the run's, one per document
    run_progress& progress_;
    std::u16string local_copy_;       // where new_local_save put the PDF last
    std::string local_save_failure_;  // why its copy failed; empty when cancelled
};
