/*
 * Prepares documents for the convert assistant. For each referenced document, it fetches the
 * document through the DMS connector, copies the local file into a folder of this run, and closes
 * the DMS document. It then writes a JSON list of the copies and launches the converter without
 * waiting. run_folder_ is created by the first copy, copies_ holds the names already used so that
 * later copies get fresh ones, and copy_failure_ carries the reason from a failed copy_to_temp to
 * the progress row. The progress object receives each document's stage or cause, and its Cancel
 * stops the loop and discards the copies.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/open_cassistant_task.h"


#include <cpprest/json.h>

#include <filesystem>
#include <utility>

#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/failure_cause.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_progress.h"
#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/diag_log.h"
#include "platform/fd/fd_io.h"
#include "platform/filesystem/replacement_file.h"
#include "platform/text/utf.h"

namespace {

// What GetTempOutputName is given: 260 characters.
constexpr uint32_t temp_name_buffer = 260;

// commit is reached only after every byte was written; any earlier failure returns before it.
platform::result<void> write_whole_file(const std::string& path, const std::string& bytes) {
    auto file = platform::replacement_file::create(path);
    if (!file.ok())
        return file.error();
    if (auto written = platform::write_all(file.value().fd(), bytes, file.value().path()); !written.ok())
        return written;
    return file.value().commit();
}

}  // namespace

open_cassistant_task::open_cassistant_task(std::shared_ptr<simple_log> log,
                                           std::shared_ptr<DMS_connector_handler> connector,
                                           std::u16string connector_name, std::u16string server,
                                           std::set<std::u16string> references, run_progress& progress)
    : log_(std::move(log)),
      connector_(std::move(connector)),
      connector_name_(std::move(connector_name)),
      server_(std::move(server)),
      references_(std::move(references)),
      progress_(progress) {}

void open_cassistant_task::do_work() {
    send_task_usage_event(u"Open", u"Convert Assistant");
    describe_failures not_described;
    const document_list documents =
        describe_documents(*connector_, connector_name_, server_, references_, not_described, progress_);
    // The failure has an empty label, so run_outcome reports it for the link as a whole ("The link
    // was not run: …").
    if (documents.empty()) {
        task_log(log_, "ERROR: open_cassistant_task::do_work() nothing to do.");
        progress_.outcome().add_failure({}, "the link names no documents");
        return;
    }
    for (const auto& document : documents) {
        // Cancel is checked before each fetch; the processEvents inside set_stage is what lets a
        // click arrive between documents.
        if (progress_.cancelled())
            break;
        progress_.set_stage(*document, ProgressDlg::stage::fetching);
        document->internal_id = connector_->download_file(connector_name_, server_, document->ref);
        // An empty id marks a failed download; last_failure is read at once, before another
        // connector call can replace it.
        if (document->internal_id.empty()) {
            task_log(log_, download_failure_text("open_cassistant_task", document->ref));
            progress_.fail(*document, dms_cause(connector_->last_failure(), connector_name_));
            continue;
        }
        const std::u16string local = connector_->get_localfilename(connector_name_, document->internal_id);
        // Taken before close_dms_file, which is another connector call and may change
        // last_failure.
        const dms_failure no_local = connector_->last_failure();
        if (!local.empty())
            document->local_file = copy_to_temp(local);
        // The copy is ours; the DMS document is closed before the assistant starts.
        connector_->close_dms_file(connector_name_, document->internal_id);
        // There are three outcomes: no local file, a failed copy (copy_failure_ from this
        // copy_to_temp), or done.
        if (local.empty())
            progress_.fail(*document, dms_cause(no_local, connector_name_));
        else if (document->local_file.empty())
            progress_.fail(*document, copy_failure_);
        else
            progress_.set_stage(*document, ProgressDlg::stage::done);
    }
    // This also catches a Cancel that came during the last document.
    if (progress_.cancelled()) {
        // Destroying the temp_folder removes the copies, so the assistant is never launched on a
        // partial set.
        run_folder_.reset();  // nothing is handed on: the copies go
        return;
    }
    std::vector<std::u16string> files;
    for (const auto& document : documents)
        files.push_back(document->local_file);
    // The list is written before keep, and keep comes before launch, so the folder outlives this
    // task only when the assistant is actually started.
    const std::u16string list = write_list_file(files);
    // The assistant removes the folder and the list file when it closes.
    if (run_folder_)
        (void)run_folder_->keep();
    CConvUtils::LaunchConverter(list.c_str(), false, nullptr);
}

// Builds each copy's name from the source file's name and makes it unique among this task's
// copies.
std::u16string open_cassistant_task::copy_to_temp(const std::u16string& local) {
    if (!run_folder_) {
        auto folder = platform::temp_folder::create_in_user_temp("assist-");
        // copy_failure_ is set on every failed path so do_work can show why the copy was not made.
        if (!folder.ok()) {
            task_log(log_, "ERROR: open_cassistant_task::copy_to_temp() no temporary folder");
            diag_log(2, "copy_to_temp: %s", folder.error().text().c_str());
            copy_failure_ = "no private temporary folder: " + folder.error().text();
            return {};
        }
        run_folder_.emplace(std::move(folder.value()));
    }
    // The UTF-16 path is converted to UTF-8 so that std::filesystem can split off the stem and the
    // extension.
    const std::filesystem::path source(platform::to_utf8(local));
    const std::string folder = run_folder_->path() + "/";
    std::string copy = folder + source.filename().string();
    // The folder is fresh, so only this task's names can clash. With "Report.pdf" already used,
    // the next copy becomes "Report (2).pdf", then "Report (3).pdf".
    for (int n = 2; copies_.count(copy); ++n)
        copy = folder + source.stem().string() + " (" + std::to_string(n) + ")" + source.extension().string();
    auto copied = platform::copy_file_over(source.string(), copy);
    if (!copied.ok()) {
        task_log(log_, "ERROR: open_cassistant_task::copy_to_temp() can't copy file: \"" + source.string() + "\"");
        diag_log(2, "copy_to_temp: %s", copied.error().text().c_str());
        copy_failure_ = "not copied for the convert assistant: " + copied.error().text();
        return {};
    }
    // A name is recorded only after the copy succeeded, so a failed name can be tried again.
    copies_.insert(copy);
    return platform::to_utf16(copy);
}

std::u16string open_cassistant_task::write_list_file(const std::vector<std::u16string>& files) {
    char16_t name[temp_name_buffer] = u"";
    // The buffer holds 260 char16_t including the terminator; without a fresh name the list path
    // is empty.
    if (!CConvUtils::GetTempOutputName(name, temp_name_buffer))
        return {};
    const std::u16string path = with_extension(name, u"txt");

    web::json::value list = web::json::value::object();
    for (size_t i = 0; i < files.size(); ++i)
        list["files"][i] = web::json::value::string(platform::to_utf8(files[i]));
    auto written =
        write_whole_file(platform::to_utf8(path), platform::to_utf16le(platform::to_utf16(list.serialize())));
    if (!written.ok())
        diag_log(2, "write_list_file: %s", written.error().text().c_str());
    return path;
}
