#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"

#include <utility>

DMS_connector_handler::DMS_connector_handler(std::shared_ptr<simple_log> log) : log_(std::move(log)) {
    log_event(log_, "DMS_connector_handler::DMS_connector_handler");
}

DMS_connector_handler::~DMS_connector_handler() {
    log_event(log_, "DMS_connector_handler::~DMS_connector_handler");
}
