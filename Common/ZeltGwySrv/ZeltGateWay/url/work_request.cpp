/*
 * Holds a command and its document references. On execute it turns the references into the JSON
 * set the chosen task consumes, builds that task on the stack and runs it to its end on the
 * calling thread.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/url/work_request.h"

#include <cpprest/json.h>

#include <stdexcept>

#include "Common/ZeltGwySrv/ZeltGateWay/tasks/create_pdf_task.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/open_cassistant_task.h"
#include "platform/text/utf.h"

work_request::work_request(gateway_command command, std::u16string connector_name, std::u16string server)
    : command_(command), connector_name_(std::move(connector_name)), server_(std::move(server)) {}

void work_request::add_document(doc_ref ref) {
    if (documents_.size() >= documents_.max_size())
        throw std::length_error("list too long");
    documents_.push_back(std::move(ref));
}

void work_request::execute(const std::shared_ptr<simple_log>& log,
                           const std::shared_ptr<DMS_connector_handler>& connector, run_progress& progress) {
    // With no default case, a command other than these two runs nothing.
    switch (command_) {
        case gateway_command::create_pdf: {
            // The create-PDF task gets a new attach_handler of its own for each execution.
            create_pdf_task task(log, connector, std::make_unique<attach_handler>(), connector_name_, server_,
                                 to_json_refs(), progress);
            task.do_work();
            break;
        }
        case gateway_command::convert_with_assistant: {
            open_cassistant_task task(log, connector, connector_name_, server_, to_json_refs(), progress);
            task.do_work();
            break;
        }
    }
}

std::set<std::u16string> work_request::to_json_refs() const {
    // Being a set, it keeps two identical references as one text, so a task sees each document
    // once even though documents_ holds both.
    std::set<std::u16string> refs;
    for (const doc_ref& ref : documents_) {
        // The object keeps its members sorted by key, whatever the order here.
        web::json::value object = web::json::value::object();
        object["id"] = web::json::value::string(platform::to_utf8(ref.id));
        object["customer"] = web::json::value::string(platform::to_utf8(ref.customer));
        object["library"] = web::json::value::string(platform::to_utf8(ref.library));
        refs.insert(platform::to_utf16(object.serialize()));
    }
    return refs;
}
