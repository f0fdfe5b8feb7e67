#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/base/doc_ref.h"
#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_command.h"

class DMS_connector_handler;
class run_progress;
class simple_log;

// One command to carry out on a list of documents: built from a protocol
// URL, run once by run_url, owned by one shared pointer.
class work_request {
public:
    work_request(gateway_command command, std::u16string connector_name, std::u16string server);
    virtual ~work_request() = default;

    // Appends `ref`; duplicates stay. Throws std::length_error("list too
    // long") when the list cannot grow.
    void add_document(doc_ref ref);

    // Runs the request to its end on the calling thread: the create-PDF or
    // the convert-with-assistant task on the documents' JSON references,
    // dialogs included (a QApplication must exist), showing its progress
    // and gathering its outcome in `progress`.
    void execute(const std::shared_ptr<simple_log>& log, const std::shared_ptr<DMS_connector_handler>& connector,
                 run_progress& progress);

    // The documents as compact JSON objects {"customer","id","library"}
    // (keys in that order, strings escaped by the JSON rules), each distinct
    // text once, sorted by UTF-16 code units: the order the tasks see.
    std::set<std::u16string> to_json_refs() const;

    gateway_command command() const { return command_; }
    const std::u16string& connector_name() const { return connector_name_; }
    const std::u16string& server() const { return server_; }
    const std::vector<doc_ref>& documents() const { return documents_; }

private:
    gateway_command command_;
    std::u16string connector_name_;
    std::u16string server_;
    std::vector<doc_ref> documents_;
};
