#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/TaskWorker.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/gen-cpp/ZeltGateWay.h"
#include "ConvUtils/simple_log.h"

// The RPC service's handler: answers get_version and records send_command
// calls in the gateway log. One instance serves every connection thread at
// once; all operations are thread-safe.
//
// Log records: construction adds "DMS_connector_handler::DMS_connector_handler"
// then "ZeltGateWayHandler()"; destruction adds "~ZeltGateWayHandler()" then
// "DMS_connector_handler::~DMS_connector_handler".
class ZeltGateWayHandler : virtual public ZeltWwySrv::ZeltGateWayIf {
public:
    // `log` may be empty: then send_command only counts.
    ZeltGateWayHandler(std::shared_ptr<simple_log> log, std::shared_ptr<TaskWorker> task_worker);
    ~ZeltGateWayHandler() override;

    // The version text in UTF-8; the same on every call.
    void get_version(std::string& _return) override;

    // Adds one record per document, in ascending byte order, numbered with
    // the call's place in `request_counter`:
    //   send_command(CREATE_PDF, "connector", "server", "document")
    // and advances the counter (also for an empty set or without a log).
    // The three texts are the caller's: a record keeps at most 4 KiB of
    // them, control characters escaped (client_text.h). Starts no work.
    void send_command(ZeltWwySrv::Command::type command, const std::string& connector_name, const std::string& server,
                      const std::set<std::string>& documents) override;

private:
    std::shared_ptr<simple_log> log_;
    std::atomic<int32_t> request_counter_{0};
    std::shared_ptr<TaskWorker> task_worker_;
    // Declared last: created first after the others and released before
    // the task worker and the log, which its records need.
    std::shared_ptr<DMS_connector_handler> dms_;
};
