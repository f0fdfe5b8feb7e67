/*
 * Runs a service in the foreground of a console and routes console stop events to it.
 * enter_console registers this object with the process-wide handler; leave_console, also run by
 * the destructor, unregisters it.
 */
#include "win_fg.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/service/console_events.h"

namespace {

std::mutex console_mutex;         // held while the handler calls stop()
service_base* console_service;    // guarded by console_mutex

bool console_handler(uint32_t event) {
    switch (event) {
    case platform::console_ctrl_c:
    case platform::console_ctrl_break:
    case platform::console_close:
    case platform::console_logoff:
    case platform::console_shutdown: {
        {
            std::lock_guard lock(console_mutex);
            if (console_service)
                console_service->stop();
        }
        // The short wait comes after stop() and outside the lock, before the event is reported as
        // handled.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }
    default:
        // Other events are left unhandled.
        return false;
    }
}

}  // namespace

win_fg::~win_fg() {
    leave_console();
}

void win_fg::leave_console() {
    std::lock_guard lock(console_mutex);
    // The check stops an earlier service that is ending from unregistering a later one.
    if (console_service == this)
        console_service = nullptr;
}

void win_fg::enter_console() {
    {
        std::lock_guard lock(console_mutex);
        console_service = this;
    }
    // Once per process: the handler stays for the process's life, as a
    // console handler does.
    static std::once_flag installed;
    std::call_once(installed, [] { platform::add_console_ctrl_handler(console_handler); });
}

bool win_fg::run() {
    enter_console();
    // Registration comes first, so a Ctrl+C during start already reaches stop().
    start_();
    return true;
}
