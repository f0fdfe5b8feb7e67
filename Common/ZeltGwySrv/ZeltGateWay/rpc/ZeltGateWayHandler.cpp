#include "Common/ZeltGwySrv/ZeltGateWay/rpc/ZeltGateWayHandler.h"

#include <utility>

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_command.h"
#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_version.h"
#include "ConvUtils/client_text.h"
#include "platform/text/utf.h"

namespace {

// The URL road names its commands without the RPC code; the numbers must be
// the wire's.
static_assert(static_cast<int32_t>(gateway_command::create_pdf) == ZeltWwySrv::Command::CREATE_PDF);
static_assert(static_cast<int32_t>(gateway_command::convert_with_assistant) ==
              ZeltWwySrv::Command::CONVERT_WITH_ASSISTANT);

// What one record keeps of the caller's texts: enough for any real name,
// while a call with a name of megabytes cannot blow up the log page.
constexpr size_t client_text_per_record = 4096;

const char* command_name(ZeltWwySrv::Command::type command) {
    switch (command) {
        case ZeltWwySrv::Command::CREATE_PDF:
            return "CREATE_PDF";
        case ZeltWwySrv::Command::CONVERT_WITH_ASSISTANT:
            return "CONVERT_WITH_ASSISTANT";
    }
    return "n/a";  // values outside the enumeration arrive unchecked
}

}  // namespace

ZeltGateWayHandler::ZeltGateWayHandler(std::shared_ptr<simple_log> log, std::shared_ptr<TaskWorker> task_worker)
    : log_(std::move(log)), task_worker_(std::move(task_worker)), dms_(std::make_shared<DMS_connector_handler>(log_)) {
    if (log_)
        log_event(log_, "ZeltGateWayHandler()");
}

ZeltGateWayHandler::~ZeltGateWayHandler() {
    if (log_)
        log_event(log_, "~ZeltGateWayHandler()");
}

void ZeltGateWayHandler::get_version(std::string& _return) {
    static const std::string version = platform::to_utf8(gateway_version);
    _return = version;
}

void ZeltGateWayHandler::send_command(ZeltWwySrv::Command::type command, const std::string& connector_name,
                                      const std::string& server, const std::set<std::string>& documents) {
    // One atomic step: concurrent calls each get their own number and no
    // increment is lost.
    const int32_t number = request_counter_.fetch_add(1);
    if (!log_)
        return;
    for (const std::string& document : documents) {
        const auto texts = client_texts({connector_name, server, document}, client_text_per_record);
        log_->add(std::make_unique<log_record>(std::string("send_command(") + command_name(command) + ", \"" +
                                                   texts[0] + "\", \"" + texts[1] + "\", \"" + texts[2] + "\")",
                                               number));
    }
}
