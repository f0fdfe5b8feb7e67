#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// One status report: what set_service_status tells systemd.
struct service_status {
    uint32_t current_state = 0;  // a service_state
    uint32_t exit_code = 0;      // 0 while all is well
    uint32_t check_point = 0;    // progress of a pending state; 0 once settled
    uint32_t wait_hint = 0;      // milliseconds
};

enum service_state : uint32_t {
    service_stopped = 1,
    service_start_pending = 2,
    service_stop_pending = 3,
    service_running = 4,
};

enum service_control : uint32_t {
    service_control_stop = 1,
    service_control_interrogate = 4,
    service_control_shutdown = 5,
};

// What a registered service reports through; shared by the service and the
// dispatcher so a late report after the dispatcher has returned stays safe.
struct service_status_channel;
using service_status_handle = std::shared_ptr<service_status_channel>;

using service_main_routine = std::function<void()>;
using service_control_handler = std::function<void(uint32_t control)>;

// Takes the calling thread as the service control dispatcher for the one
// service `name`. Not started by the service manager as a Type=notify service
// (no NOTIFY_SOCKET): returns false at once.
// Otherwise runs `service_main` on a thread of its own, delivers SIGTERM to
// the control handler that `service_main` registers as the stop control,
// passes the other console signals to the console handlers
// (console_events.h), and returns true once the service has reported
// service_stopped (or `service_main` ended without registering a handler).
// Call it before starting other threads: it blocks those signals in the
// calling thread so that every later thread inherits the block.
bool run_service_dispatcher(const std::u16string& name, service_main_routine service_main);

// Registers the control handler of the service `name` of the running
// dispatcher, called on the dispatcher's thread. Returns nullptr when no
// dispatcher runs a service of that name.
service_status_handle register_service_ctrl_handler(const std::u16string& name, service_control_handler handler);

// Sends `status` to systemd: start pending as STATUS=, running as READY=1,
// stop pending as STOPPING=1, a wait hint as EXTEND_TIMEOUT_USEC, the state
// and any check point readable in STATUS=. A stopped report lets the
// dispatcher return. False when the report could not be sent.
bool set_service_status(const service_status_handle& handle, const service_status& status);

}  // namespace platform
