#include "platform/service/event_log.h"

#include <syslog.h>
#include <systemd/sd-journal.h>

namespace platform {

bool write_event(const std::string& source, uint16_t type, const std::string& message) {
    const int priority = type == event_error ? LOG_ERR : LOG_INFO;
    // "%s" keeps a '%' in the message from being taken for a format.
    return ::sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%i", priority, "SYSLOG_IDENTIFIER=%s",
                             source.c_str(), nullptr) == 0;
}

}  // namespace platform
