#include "Common/ZeltGwySrv/ZeltGateWay/url/run_url.h"

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_log_title.h"
#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/link_result.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/one_run_per_link.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_progress.h"
#include "ConvUtils/simple_log.h"
#include "platform/text/utf.h"

namespace {

std::string malformed(const std::u16string& link) {
    return "the link '" + platform::to_utf8(link) +
           "' is malformed: a link reads zeltgateway://CP&CONNECTOR&SERVER?CUSTOMER&LIBRARY&DOCUMENT "
           "(CWA in place of CP hands the documents to the convert assistant)";
}

}  // namespace

int run_url(const std::u16string& link, std::shared_ptr<work_request> request) {
    auto log = std::make_shared<simple_log>(gateway_log_title());
    run_progress progress(log);
    auto connector = std::make_shared<DMS_connector_handler>(log);
    std::unique_ptr<one_run_per_link> claim;
    if (!request) {
        progress.outcome().add_failure({}, malformed(link));
    } else {
        claim = one_run_per_link::claim(platform::to_utf8(link), [&progress] { progress.come_forward(); });
        if (!claim)
            return 0;  // the run already working on this link carries on
        request->execute(log, connector, progress);
    }
    // The request goes first, then the handler, which holds the log: its
    // last record is in before the end is shown.
    request.reset();
    connector.reset();
    return present_link_result(progress, [&claim] { claim.reset(); });
}
