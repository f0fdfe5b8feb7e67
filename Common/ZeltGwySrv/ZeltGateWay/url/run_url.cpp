#include "Common/ZeltGwySrv/ZeltGateWay/url/run_url.h"

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_log_title.h"
#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"
#include "ConvUtils/simple_log.h"

void run_url(std::shared_ptr<work_request> request) {
    auto log = std::make_shared<simple_log>(gateway_log_title());
    auto connector = std::make_shared<DMS_connector_handler>(log);
    if (request)
        request->execute(log, connector);
    // The request goes first; the handler holds the log, so the log
    // outlives the handler's last record anyway.
    request.reset();
}
