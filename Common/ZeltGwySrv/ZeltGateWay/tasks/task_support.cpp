/*
 * Helpers shared by the two document tasks: optional logging, the start usage event, describing
 * references through the connector handler, and text operations on '/'-separated paths.
 * describe_documents is the one with steps that depend on each other. It fills a list of
 * descriptions, keys failures by each description's address and updates one progress row per
 * document, so every row and failure stays tied to the same object.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/task_support.h"

#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_progress.h"
#include "ConvUtils/simple_log.h"
#include "ConvUtils/usage_event.h"
#include "platform/text/utf.h"

void task_log(const std::shared_ptr<simple_log>& log, const std::string& text) {
    if (log)
        log->add(std::make_unique<log_record>(text));
}

void send_task_usage_event(const char16_t* action, const char16_t* label) {
    constexpr std::u16string_view settings_key = u"Software\\Zentrik\\PDF\\V1";
    usage_event event(settings_key, analytics_property_id(settings_key));
    event.add(u"ec", u"iManage 10");
    event.add(u"ea", action);
    event.add(u"el", label);
    event.send();
}

document_list describe_documents(DMS_connector_handler& handler, const std::u16string& connector_name,
                                 const std::u16string& server, const std::set<std::u16string>& references,
                                 describe_failures& failures, run_progress& progress) {
    document_list documents;
    for (const std::u16string& reference : references)
        documents.push_back(std::make_shared<doc_description>(reference));
    // An empty set returns before the progress window is opened.
    if (documents.empty())
        return documents;
    // Shown before the first request: a slow server is seen to be slow.
    progress.begin(documents);
    for (const auto& document : documents) {
        // Cancel is checked before each request; documents not reached are still returned, as bare
        // references.
        if (progress.cancelled())
            break;
        progress.set_stage(*document, ProgressDlg::stage::fetching);
        *document = *handler.get_file_info(connector_name, server, document->ref);
        // An empty name counts as a failed description; last_failure is read at once, before
        // another request can replace it.
        if (document->name.empty())
            failures[document.get()] = handler.last_failure();
        progress.relabel(*document);
        progress.set_stage(*document, ProgressDlg::stage::waiting);
    }
    return documents;
}

std::string download_failure_text(const char* task, const std::u16string& reference) {
    return std::string("ERROR: ") + task + "::do_work() can't download file: \"" + platform::to_utf8(reference) + "\"";
}

std::u16string file_name_of(const std::u16string& path) {
    // With no '/' the whole path is the name; a path ending in '/' gives an empty name.
    const auto slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string with_extension(const std::u16string& path, std::u16string_view extension) {
    // A dot before the name's start belongs to a folder: "a.b/c" gives "a.b/c.pdf", while
    // "dir/file.docx" gives "dir/file.pdf".
    const auto name = path.rfind(u'/') == std::u16string::npos ? 0 : path.rfind(u'/') + 1;
    const auto dot = path.rfind(u'.');
    const std::u16string base = dot == std::u16string::npos || dot < name ? path : path.substr(0, dot);
    return base + u"." + std::u16string(extension);
}
