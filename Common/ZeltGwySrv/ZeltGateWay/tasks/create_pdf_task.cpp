#include "Common/ZeltGwySrv/ZeltGateWay/tasks/create_pdf_task.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "Common/ZeltGwySrv/ZeltGateWay/base/fix_scheme.h"
#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/failure_cause.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_progress.h"
#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/conversion_failure.h"
#include "ConvUtils/diag_log.h"
#include "ZeltiManageAddon_UI/ZeltIManMergeSortDlg.h"
#include "ZeltiManageAddon_UI/dialog_ids.h"
#include "platform/folder/temp_folder.h"
#include "platform/text/ascii_lower.h"
#include "platform/text/utf.h"

namespace {

constexpr char16_t settings_subkey[] = u"iManage";
using stage = ProgressDlg::stage;

bool contains(const document_list& documents, const doc_description* document) {
    return std::any_of(documents.begin(), documents.end(), [&](const auto& d) { return d.get() == document; });
}

// A new empty folder `number` inside the run's folder, ending with "/"; made
// through the run folder's descriptor, so it lands nowhere else.
// Whether `document` converts with the print program rather than the
// imaging library: only the exact lower-case extensions go to the imaging
// library; any other spelling goes to the print program like every other
// type.
bool goes_to_print_program(const doc_description& document) {
    return document.extension != u"xps" && document.extension != u"oxps";
}

// Whether the print program will start the office for `document`: for
// all it takes but PDFs, which it only checks and copies.
bool needs_office(const doc_description& document) {
    return goes_to_print_program(document) && platform::ascii_lower(std::u16string_view(document.extension)) != u"pdf";
}

platform::result<std::string> new_pdf_folder(const platform::temp_folder& run, unsigned number) {
    const std::string name = std::to_string(number);
    if (::mkdirat(run.fd(), name.c_str(), 0700) < 0)
        return platform::last_error("mkdir(" + run.path() + "/" + name + ")");
    return run.path() + "/" + name + "/";
}

}  // namespace

create_pdf_task::create_pdf_task(std::shared_ptr<simple_log> log, std::shared_ptr<DMS_connector_handler> connector,
                                 std::unique_ptr<attach_handler> merger, std::u16string connector_name,
                                 std::u16string server, std::set<std::u16string> references, run_progress& progress)
    : log_(std::move(log)),
      connector_(std::move(connector)),
      merger_(std::move(merger)),
      connector_name_(std::move(connector_name)),
      server_(fix_scheme(server)),
      references_(std::move(references)),
      progress_(progress) {}

create_pdf_task::~create_pdf_task() = default;

void create_pdf_task::do_work() {
    send_task_usage_event(u"iManage10: Create PDF", u"From DMS");
    describe_failures not_described;
    documents_ = describe_documents(*connector_, connector_name_, server_, references_, not_described, progress_);
    if (documents_.empty()) {
        task_log(log_, "ERROR: create_pdf_task::do_work() nothing to do.");
        progress_.outcome().add_failure({}, "the link names no documents");
        return;
    }
    if (progress_.cancelled())
        return;
    // The office starts while the person answers the dialogs, not at the
    // first conversion.
    if (std::any_of(documents_.begin(), documents_.end(),
                    [](const auto& document) { return needs_office(*document); }))
        CConvUtils::StartResidentConverter();

    bool merge = false;
    save_mode mode;
    // With every document undescribed there is nothing to choose from: each
    // is tried and fails with its own cause.
    if (references_.size() > 1 && not_described.size() < documents_.size()) {
        const document_list offered = documents_;
        if (!ask_merge(mode, merge)) {
            documents_.clear();
            progress_.outcome().set_cancelled();
        }
        // What could not be fetched was shown greyed and left out.
        for (const auto& [document, failure] : not_described)
            if (!progress_.cancelled() && !contains(documents_, document) && contains(offered, document))
                progress_.fail(*document, dms_cause(failure, connector_name_));
    }
    if (documents_.empty())
        return;

    // The PDFs of this run live in a folder of its own, gone when the run ends.
    auto folder = platform::temp_folder::create_in_user_temp("run-");
    if (!folder.ok()) {
        task_log(log_, "ERROR: create_pdf_task::do_work() no temporary folder: " + folder.error().text());
        fail_all(documents_, "no private temporary folder: " + folder.error().text());
        return;
    }
    for (const auto& document : documents_) {
        if (progress_.cancelled())
            break;
        download(*document, folder.value());
    }
    if (merge)
        merge_and_store(mode);
    else
        convert_and_store_each(mode);
    clean_up();
    if (auto removed = folder.value().remove(); !removed.ok())
        diag_log(1, "create_pdf_task: %s", removed.error().text().c_str());
}

bool create_pdf_task::ask_merge(save_mode& mode, bool& merge) {
    MergeSortDlg dialog(settings_subkey, u"merge_dialog_size", true, documents_, 0, progress_.window());
    for (size_t i = 0; i < documents_.size(); ++i)
        if (documents_[i]->name.empty())
            dialog.mark_unavailable(i, platform::to_utf16(document_label(*documents_[i])));
    if (dialog.DoModal() != IDOK)
        return false;
    dialog.get_ordered_documents(documents_);
    merge = dialog.get_merge_documents();
    mode = save_mode_for(dialog.get_save_new(), dialog.get_save_new_related());
    return true;
}

void create_pdf_task::download(doc_description& document, const platform::temp_folder& folder) {
    progress_.set_stage(document, stage::fetching);
    document.internal_id = connector_->download_file(connector_name_, server_, document.ref);
    if (document.internal_id.empty()) {
        task_log(log_, download_failure_text("create_pdf_task", document.ref));
        progress_.fail(document, dms_cause(connector_->last_failure(), connector_name_));
        return;
    }
    const std::u16string local = connector_->get_localfilename(connector_name_, document.internal_id);
    if (local.empty()) {
        progress_.fail(document, dms_cause(connector_->last_failure(), connector_name_));
        return;
    }
    document.local_file = local;
    // The PDF keeps the document's name (the merge titles its pages with
    // it) in a folder of its own, so a second document of that name never
    // takes its place.
    const auto own_folder = new_pdf_folder(folder, ++pdf_folders_);
    if (!own_folder.ok()) {
        task_log(log_, "ERROR: create_pdf_task::do_work() no temporary folder: " + own_folder.error().text());
        progress_.fail(document, "no private temporary folder: " + own_folder.error().text());
        return;
    }
    document.pdf_file = platform::to_utf16(own_folder.value()) + with_extension(file_name_of(local), u"pdf");
    progress_.set_stage(document, stage::waiting);
}

bool create_pdf_task::convert(doc_description& document) {
    if (document.pdf_file.empty())
        return false;  // it has no place for its PDF: said when that failed
    if (progress_.cancelled())
        return false;
    progress_.set_stage(document, stage::converting);
    const bool imaged = !goes_to_print_program(document);
    const bool converted =
        imaged ? CConvUtils::CallP4ToPDFConvert(document.local_file.c_str(), document.pdf_file.c_str(), 15, 0, 0)
               : CConvUtils::PrintPDFWithHelper(document.local_file.c_str(), document.pdf_file.c_str(), false, false);
    if (!converted) {
        task_log(log_, imaged ? "ERROR: CConvUtils::CallP4ToPDFConvert() -> false"
                              : "ERROR: CConvUtils::PrintPDFWithHelper() -> false");
        if (!progress_.cancelled())
            progress_.fail(document, conversion_cause(last_conversion_failure()));
    }
    return converted;
}

void create_pdf_task::merge_and_store(save_mode mode) {
    std::shared_ptr<doc_description> merged;
    document_list parts;
    std::string merge_failure;
    size_t next = 0;
    while (next < documents_.size() && !progress_.cancelled()) {
        const auto& document = documents_[next++];
        if (document->local_file.empty() || !convert(*document) || document->pdf_file.empty())
            continue;
        if (!merged)
            merged = document;
        parts.push_back(document);
        // One file the engine did not take spoils the merge: adding on would
        // store a PDF without it, or open a later file as the first.
        if (!merger_ || !merger_->add(document->pdf_file)) {
            merge_failure = merger_ ? merger_->failure() : "no PDF merger";
            break;
        }
        progress_.set_stage(*document, stage::waiting);
    }
    if (progress_.cancelled()) {
        merger_.reset();
        return;
    }
    if (merge_failure.empty() && merger_ && merged) {
        for (const auto& part : parts)
            progress_.set_stage(*part, stage::merging);
        // The engine writes the combined PDF into the first file added.
        if (!merger_->finish())
            merge_failure = merger_->failure();
    }
    merger_.reset();
    if (!merge_failure.empty()) {
        task_log(log_, "ERROR: merge failed: " + merge_failure);
        // Every document meant for the merge is in no stored PDF, also those
        // not converted any more.
        for (; next < documents_.size(); ++next)
            if (!documents_[next]->local_file.empty())
                parts.push_back(documents_[next]);
        fail_all(parts, merge_cause(merge_failure));
        return;
    }
    if (merged)
        store(mode.value_or(Repolink::SAVE_NEW_DOC), *merged, parts);
}

void create_pdf_task::convert_and_store_each(save_mode mode) {
    for (const auto& document : documents_) {
        if (progress_.cancelled())
            break;
        if (document->local_file.empty() || !convert(*document))
            continue;
        // The first answer holds for every later document; a cancelled
        // question skips this one and is asked again for the next.
        if (!mode)
            mode = how_to_save(*document);
        if (!progress_.cancelled() && mode)
            store(*mode, *document, {document});
        else
            progress_.skip(*document, "the question was cancelled");
    }
}

bool create_pdf_task::store(int32_t mode, doc_description& document, const document_list& parts) {
    if (progress_.cancelled())
        return false;
    for (const auto& part : parts)
        progress_.set_stage(*part, stage::storing);
    if (mode == SAVE_LOCAL) {
        if (new_local_save(document.pdf_file)) {
            progress_.stored(parts, platform::to_utf8(local_copy_), document.pdf_file, true);
            return true;
        }
        if (local_save_failure_.empty()) {
            for (const auto& part : parts)
                progress_.skip(*part, "the save was cancelled");
        } else {
            fail_all(parts, local_save_failure_);
        }
        return false;
    }
    document.saved_id = connector_->save_file_to_DMS(mode, document.pdf_file, connector_name_, server_, document.folder,
                                                     document.name + u".pdf", document.ref);
    if (document.saved_id.empty()) {
        fail_all(parts, "not stored: " + dms_cause(connector_->last_failure(), connector_name_));
        return false;
    }
    progress_.stored(parts, platform::to_utf8(document.name + u" (" + document.saved_id + u")"), document.pdf_file,
                     false);
    return true;
}

void create_pdf_task::fail_all(const document_list& parts, const std::string& cause) {
    for (const auto& part : parts)
        progress_.fail(*part, cause);
}

void create_pdf_task::clean_up() {
    // Every document the DMS opened is closed, also one that gave no local
    // file; every PDF made goes.
    for (const auto& document : documents_) {
        if (document->internal_id.empty())
            continue;
        connector_->close_dms_file(connector_name_, document->internal_id);
        if (!document->saved_id.empty())
            connector_->close_dms_file(connector_name_, document->saved_id);
        if (document->pdf_file.empty())
            continue;
        const std::string pdf = platform::to_utf8(document->pdf_file);
        if (::unlink(pdf.c_str()) < 0 && errno != ENOENT)
            diag_log(1, "create_pdf_task: unlink(%s): %s", pdf.c_str(), std::generic_category().message(errno).c_str());
    }
}
