#include "Common/ZeltGwySrv/ZeltGateWay/tasks/create_pdf_task.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "Common/ZeltGwySrv/ZeltGateWay/base/fix_scheme.h"
#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"
#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/diag_log.h"
#include "ZeltiManageAddon_UI/ZeltIManMergeSortDlg.h"
#include "ZeltiManageAddon_UI/dialog_ids.h"
#include "platform/folder/temp_folder.h"
#include "platform/text/utf.h"

namespace {

constexpr char16_t settings_subkey[] = u"iManage";

// A new empty folder `number` inside the run's folder, ending with "/"; made
// through the run folder's descriptor, so it lands nowhere else.
platform::result<std::string> new_pdf_folder(const platform::temp_folder& run, unsigned number) {
    const std::string name = std::to_string(number);
    if (::mkdirat(run.fd(), name.c_str(), 0700) < 0)
        return platform::last_error("mkdir(" + run.path() + "/" + name + ")");
    return run.path() + "/" + name + "/";
}

}  // namespace

create_pdf_task::create_pdf_task(std::shared_ptr<simple_log> log, std::shared_ptr<DMS_connector_handler> connector,
                                 std::unique_ptr<attach_handler> merger, std::u16string connector_name,
                                 std::u16string server, std::set<std::u16string> references)
    : log_(std::move(log)),
      connector_(std::move(connector)),
      merger_(std::move(merger)),
      connector_name_(std::move(connector_name)),
      server_(fix_scheme(server)),
      references_(std::move(references)) {}

create_pdf_task::~create_pdf_task() = default;

void create_pdf_task::do_work() {
    send_task_usage_event(u"iManage10: Create PDF", u"From DMS");
    documents_ = describe_documents(*connector_, connector_name_, server_, references_);
    if (documents_.empty()) {
        task_log(log_, "ERROR: create_pdf_task::do_work() nothing to do.");
        return;
    }

    bool merge = false;
    save_mode mode;
    if (references_.size() > 1) {
        MergeSortDlg dialog(settings_subkey, u"merge_dialog_size", true, documents_, 0, nullptr);
        if (dialog.DoModal() == IDOK) {
            dialog.get_ordered_documents(documents_);
            merge = dialog.get_merge_documents();
            mode = save_mode_for(dialog.get_save_new(), dialog.get_save_new_related());
        } else {
            documents_.clear();
        }
    }
    if (documents_.empty())
        return;

    // The PDFs of this run live in a folder of its own, gone when the run ends.
    auto folder = platform::temp_folder::create_in_user_temp("run-");
    if (!folder.ok()) {
        task_log(log_, "ERROR: create_pdf_task::do_work() no temporary folder: " + folder.error().text());
        return;
    }
    for (const auto& document : documents_)
        download(*document, folder.value());
    if (merge)
        merge_and_store(mode);
    else
        convert_and_store_each(mode);
    clean_up();
    if (auto removed = folder.value().remove(); !removed.ok())
        diag_log(1, "create_pdf_task: %s", removed.error().text().c_str());
}

void create_pdf_task::download(doc_description& document, const platform::temp_folder& folder) {
    document.internal_id = connector_->download_file(connector_name_, server_, document.ref);
    if (document.internal_id.empty()) {
        task_log(log_, download_failure_text("create_pdf_task", document.ref));
        return;
    }
    const std::u16string local = connector_->get_localfilename(connector_name_, document.internal_id);
    if (local.empty())
        return;
    document.local_file = local;
    // The PDF keeps the document's name (the merge titles its pages with
    // it) in a folder of its own, so a second document of that name never
    // takes its place.
    const auto own_folder = new_pdf_folder(folder, ++pdf_folders_);
    if (!own_folder.ok()) {
        task_log(log_, "ERROR: create_pdf_task::do_work() no temporary folder: " + own_folder.error().text());
        return;
    }
    document.pdf_file = platform::to_utf16(own_folder.value()) + with_extension(file_name_of(local), u"pdf");
}

bool create_pdf_task::convert(doc_description& document) {
    if (document.pdf_file.empty())
        return false;  // it has no place for its PDF: said when that failed
    // Only the exact lower-case extensions go to the imaging library; any
    // other spelling goes to the print program like every other type.
    if (document.extension == u"xps" || document.extension == u"oxps") {
        const bool converted =
            CConvUtils::CallP4ToPDFConvert(document.local_file.c_str(), document.pdf_file.c_str(), 15, 0, 0);
        if (!converted)
            task_log(log_, "ERROR: CConvUtils::CallP4ToPDFConvert() -> false");
        return converted;
    }
    const bool converted =
        CConvUtils::PrintPDFWithHelper(document.local_file.c_str(), document.pdf_file.c_str(), false, false);
    if (!converted)
        task_log(log_, "ERROR: CConvUtils::PrintPDFWithHelper() -> false");
    return converted;
}

void create_pdf_task::merge_and_store(save_mode mode) {
    std::shared_ptr<doc_description> merged;
    for (const auto& document : documents_) {
        if (document->local_file.empty() || !convert(*document) || document->pdf_file.empty())
            continue;
        if (!merged)
            merged = document;
        if (merger_)
            merger_->add(document->pdf_file);
    }
    // The engine writes the combined PDF into the first file added when the
    // merger goes.
    merger_.reset();
    if (merged)
        store(mode.value_or(Repolink::SAVE_NEW_DOC), *merged);
}

void create_pdf_task::convert_and_store_each(save_mode mode) {
    for (const auto& document : documents_) {
        if (document->local_file.empty() || !convert(*document))
            continue;
        // The first answer holds for every later document; a cancelled
        // question skips this one and is asked again for the next.
        if (!mode)
            mode = how_to_save(*document);
        if (mode)
            store(*mode, *document);
    }
}

void create_pdf_task::store(int32_t mode, doc_description& document) {
    if (mode == SAVE_LOCAL) {
        new_local_save(document.pdf_file);
        return;
    }
    document.saved_id = connector_->save_file_to_DMS(mode, document.pdf_file, connector_name_, server_, document.folder,
                                                     document.name + u".pdf", document.ref);
}

void create_pdf_task::clean_up() {
    for (const auto& document : documents_) {
        if (document->local_file.empty())
            continue;
        connector_->close_dms_file(connector_name_, document->internal_id);
        if (!document->saved_id.empty())
            connector_->close_dms_file(connector_name_, document->saved_id);
        const std::string pdf = platform::to_utf8(document->pdf_file);
        if (::unlink(pdf.c_str()) < 0 && errno != ENOENT)
            diag_log(1, "create_pdf_task: unlink(%s): %s", pdf.c_str(), std::generic_category().message(errno).c_str());
    }
}
