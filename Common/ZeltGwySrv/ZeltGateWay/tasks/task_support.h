#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"

class run_progress;
class simple_log;

// What the two tasks share.

// The documents of one task, in the order the task handles them.
using document_list = std::vector<std::shared_ptr<doc_description>>;

// Adds `text` to the task's log as a record without number; a task without
// a log writes nothing.
void task_log(const std::shared_ptr<simple_log>& log, const std::string& text);

// Sends the usage event of a task's start: category "iManage 10", the
// given action and label, through the collector (when collection is on).
void send_task_usage_event(const char16_t* action, const char16_t* label);

// The documents the connector could not describe (it gave no name), and why.
using describe_failures = std::map<const doc_description*, dms_failure>;

// One description per reference, in the set's order, from the connector
// handler; those it could not describe also go into `failures`. The
// progress window opens first, a row per reference, each row named once
// its document is described; Cancel ends the describing.
document_list describe_documents(DMS_connector_handler& handler, const std::u16string& connector_name,
                                 const std::u16string& server, const std::set<std::u16string>& references,
                                 describe_failures& failures, run_progress& progress);

// The record of a document that could not be fetched:
// "ERROR: <task>::do_work() can't download file: \"<reference>\"".
std::string download_failure_text(const char* task, const std::u16string& reference);

// `path`'s file name (after its last '/').
std::u16string file_name_of(const std::u16string& path);

// `path` with the extension of its file name (from its last '.') replaced
// by `extension` ("pdf"), or that extension added when it has none.
std::u16string with_extension(const std::u16string& path, std::u16string_view extension);
