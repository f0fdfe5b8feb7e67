#pragma once

#include <memory>

#include "simple_log.h"

// The gateway's road to the document management system through the
// connector manager library. Its creation and destruction are marked in
// the log ("DMS_connector_handler::DMS_connector_handler" and
// "DMS_connector_handler::~DMS_connector_handler"), so the log shows the
// life of every handler. Shared by shared pointer; the log may be empty,
// then the records go to the diagnostics library.
class DMS_connector_handler {
public:
    explicit DMS_connector_handler(std::shared_ptr<simple_log> log);
    virtual ~DMS_connector_handler();

    DMS_connector_handler(const DMS_connector_handler&) = delete;
    DMS_connector_handler& operator=(const DMS_connector_handler&) = delete;

private:
    std::shared_ptr<simple_log> log_;
};
