#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Event types, numbered as the event log numbers them.
enum event_type : uint16_t {
    event_success = 0,
    event_error = 1,
};

// Writes one entry to the system journal under the syslog identifier
// `source`: a success as priority info, an error as err. Returns false when
// the journal could not take it; callers that log best-effort ignore that.
bool write_event(const std::string& source, uint16_t type, const std::string& message);

}  // namespace platform
