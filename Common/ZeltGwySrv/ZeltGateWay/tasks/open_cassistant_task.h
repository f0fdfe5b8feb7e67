#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/tasks/task_support.h"
#include "platform/folder/temp_folder.h"

class DMS_connector_handler;
class run_progress;
class simple_log;

// The convert-with-assistant command: fetches the referenced documents,
// puts copies of them in a folder of this run's own ("assist-XXXXXX" in the
// per-user temporary folder), lists them in a list file and starts the
// convert assistant on it without waiting. The folder and the list file are
// the assistant's from then on: it removes them when it closes. `progress`
// shows each document's fetch and its failure's cause; after the person's
// Cancel the folder goes and the assistant is not started.
class open_cassistant_task {
public:
    open_cassistant_task(std::shared_ptr<simple_log> log, std::shared_ptr<DMS_connector_handler> connector,
                         std::u16string connector_name, std::u16string server, std::set<std::u16string> references,
                         run_progress& progress);
    virtual ~open_cassistant_task() = default;

    open_cassistant_task(const open_cassistant_task&) = delete;
    open_cassistant_task& operator=(const open_cassistant_task&) = delete;

    void do_work();

    // A copy of `local` in this run's folder (made by the first copy) under
    // its own name; a second file of one name becomes "name (2).ext". Two
    // runs never share a copy, and nothing is written into the temporary
    // folder itself. Empty when no copy could be made.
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
    std::optional<platform::temp_folder> run_folder_;  // the copies; removed with the task unless handed on
    std::set<std::string> copies_;                    // made by this task, never replaced by a later one
    run_progress& progress_;
    std::string copy_failure_;  // why the latest copy_to_temp made none
};
