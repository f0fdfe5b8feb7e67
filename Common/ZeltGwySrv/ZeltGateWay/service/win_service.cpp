#include "Common/ZeltGwySrv/ZeltGateWay/service/win_service.h"

#include <atomic>
#include <stdexcept>

#include "platform/service/event_log.h"
#include "platform/text/utf.h"

namespace {

constexpr uint32_t exception_in_service = 1064;

win_service* current_service;  // set by run() before the dispatcher starts

// Shared by every report that carries a check point; the first is 1.
std::atomic<uint32_t> check_point{1};

uint32_t next_check_point() {
    return check_point.fetch_add(1);
}

}  // namespace

win_service::win_service(std::u16string name, std::function<void()> start, std::function<void()> stop)
    : win_fg(std::move(name), std::move(start), std::move(stop)) {
    status.current_state = platform::service_start_pending;
}

win_service::~win_service() {
    leave_console();
    if (worker.joinable())
        worker.join();
    if (current_service == this)
        current_service = nullptr;
}

bool win_service::run() {
    current_service = this;
    return platform::run_service_dispatcher(name_, &win_service::service_main);
}

void win_service::service_main() {
    win_service* self = current_service;
    // A failed registration ends the routine; it is caught here rather than
    // ending the process, and with no handle there is no status to report.
    try {
        // From the registration on, a stop control (one that was waiting,
        // say) waits for the start sequence, which it would otherwise find
        // without a handle and without a worker to join, and so be lost.
        std::lock_guard lock(self->stop_lock);
        self->status_handle = platform::register_service_ctrl_handler(self->name_, &control_handler);
        if (!self->status_handle)
            throw std::runtime_error("RegisterServiceCtrlHandler failed");
        self->start_sequence();
    } catch (const std::exception& e) {
        self->write_event(platform::event_error, platform::to_utf16(e.what()));
    }
}

void win_service::control_handler(uint32_t control) {
    if (control == platform::service_control_stop || control == platform::service_control_shutdown)
        current_service->stop();
}

// Called holding the stop lock: a stop that comes while the service starts
// waits for the worker.
void win_service::start_sequence() {
    try {
        report(platform::service_start_pending, next_check_point());
        write_event(platform::event_success, name_ + u" start");
        // Here rather than on the worker (as win_fg::run() would): a
        // console event right after "running" must find the handler.
        enter_console();
        worker = std::thread(&win_service::run_worker, this);
        report(platform::service_running, 0);
    } catch (const std::exception& e) {
        write_event(platform::event_error, platform::to_utf16(e.what()));
        report(platform::service_stopped, 0);
    }
    std::lock_guard lock(status_mutex);
    start_reported = true;
    start_done.notify_all();
}

void win_service::run_worker() {
    try {
        win_fg::run();
    } catch (const std::exception& e) {
        // The work could not even start (the port is taken, say): a service
        // that serves nothing must not look running. Stopped with an error
        // code ends the process, and systemd's restart policy takes over.
        write_event(platform::event_error, platform::to_utf16(e.what()));
        {
            std::unique_lock lock(status_mutex);
            start_done.wait(lock, [this] { return start_reported; });
        }
        report(platform::service_stopped, 0, exception_in_service);
    }
}

void win_service::stop() {
    std::lock_guard lock(stop_lock);
    uint32_t previous;
    {
        std::lock_guard status_lock(status_mutex);
        previous = status.current_state;
    }
    try {
        report(platform::service_stop_pending, next_check_point());
        write_event(platform::event_success, name_ + u" stop");
        stop_();
        worker.join();
        report(platform::service_stopped, 0);
    } catch (const std::exception& e) {
        write_event(platform::event_error, platform::to_utf16(e.what()));
        const bool settled = previous == platform::service_running || previous == platform::service_stopped;
        report(previous, settled ? 0 : next_check_point());
    }
}

uint32_t win_service::exit_code() const {
    std::lock_guard lock(status_mutex);
    return status.exit_code;
}

void win_service::report(uint32_t state, uint32_t check_point_value, uint32_t exit_code) {
    std::lock_guard lock(status_mutex);
    status.current_state = state;
    status.exit_code = exit_code;
    status.check_point = check_point_value;
    status.wait_hint = 0;
    platform::set_service_status(status_handle, status);
}

void win_service::write_event(uint16_t type, const std::u16string& message) const {
    platform::write_event(platform::to_utf8(name_), type, platform::to_utf8(message));
}
