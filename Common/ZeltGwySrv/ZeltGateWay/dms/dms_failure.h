#pragma once

#include <string>
#include <utility>

#include "include/zentrik/com.h"

// Why the latest operation of a DMS_connector_handler gave nothing, for the
// person who asked: the records say it for the log, this says it to code.
struct dms_failure {
    enum class kind;
    dms_failure() = default;
    dms_failure(kind what_, HRESULT hr_, std::string reason_ = {})
        : what(what_), hr(hr_), reason(std::move(reason_)) {}

    enum class kind {
        none,          // the operation answered
        no_manager,    // the connector manager library could not be loaded or started
        no_connector,  // no connector of the requested name is installed
        call_failed,   // the connector refused: `hr` says why
        no_answer,     // the connector answered success but gave nothing
    };
    kind what = kind::none;
    HRESULT hr = S_OK;
    std::string reason;  // the connector's own words for a call_failed, "" when it has none
};
