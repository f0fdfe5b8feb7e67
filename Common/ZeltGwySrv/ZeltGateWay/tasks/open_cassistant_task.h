#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/tasks/task_support.h"

class DMS_connector_handler;
class run_progress;
class simple_log;

// The convert-with-assistant command: fetches the referenced documents,
// puts copies of them in the per-user temporary folder, lists them in a
// list file and starts the convert assistant on it without waiting. The
// copies and the list file stay for the assistant. `progress` shows each
// document's fetch and its failure's cause; after the person's Cancel the
// copies go and the assistant is not started.
class open_cassistant_task {
public:
    open_cassistant_task(std::shared_ptr<simple_log> log, std::shared_ptr<DMS_connector_handler> connector,
                         std::u16string connector_name, std::u16string server, std::set<std::u16string> references,
                         run_progress& progress);
    virtual ~open_cassistant_task() = default;

    open_cassistant_task(const open_cassistant_task&) = delete;
    open_cassistant_task& operator=(const open_cassistant_task&) = delete;

    void do_work();

    // `local` itself when it lies in the temporary folder already, else a
    // copy there under its own name (replacing a file of that name left
    // there before; a second file of one name in the same run becomes
    // "name (2).ext"). Empty when no copy could be made.
    std::u16string copy_to_temp(const std::u16string& local);

    // Writes {"files":[...]} with `files` in order as UTF-16LE without
    // byte-order mark or final line break into a fresh ".txt" file in the
    // temporary folder; its path (also when the file could not be written),
    // or empty when no fresh name could be made.
    std::u16string write_list_file(const std::vector<std::u16string>& files);

private:
    std::shared_ptr<simple_log> log_;
    std::shared_ptr<DMS_connector_handler> connector_;
    std::u16string connector_name_;
    std::u16string server_;
    std::set<std::u16string> references_;
    std::set<std::string> copies_;  // made by this task, never replaced by a later one
    run_progress& progress_;
    std::string copy_failure_;  // why the latest copy_to_temp made none
};
