#include "Common/ZeltGwySrv/ZeltGateWay/url/run_url.h"

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_log_title.h"
#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/link_result.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/one_run_per_link.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_progress.h"
#include "ConvUtils/simple_log.h"
#include "platform/text/ascii_lower.h"
#include "platform/text/utf.h"

namespace {

// Whether the link's command word is CP or CWA in the wrong letter case
// ("zeltgateway://cp&..."), a slip worth naming on its own.
bool command_word_not_in_capitals(const std::u16string& link) {
    const size_t start = link.find(u"//");
    if (start == std::u16string::npos)
        return false;
    const std::u16string word = link.substr(start + 2, link.find_first_of(u"&?", start + 2) - start - 2);
    const std::u16string lower = platform::ascii_lower<char16_t>(word);
    return (lower == u"cp" || lower == u"cwa") && word != u"CP" && word != u"CWA";
}

std::string malformed(const std::u16string& link) {
    const std::string text = "the link '" + platform::to_utf8(link) + "' is malformed: ";
    if (command_word_not_in_capitals(link))
        return text + "CP and CWA are written in capitals (zeltgateway://CP&... or zeltgateway://CWA&...)";
    return text +
           "a link reads zeltgateway://CP&CONNECTOR&SERVER?CUSTOMER&LIBRARY&DOCUMENT "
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
