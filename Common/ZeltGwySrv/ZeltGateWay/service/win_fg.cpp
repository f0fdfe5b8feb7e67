#include "Common/ZeltGwySrv/ZeltGateWay/service/win_fg.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/service/console_events.h"

namespace {

// Not held while the handler calls stop(): a stop sequence may wait for
// threads that make themselves the target meanwhile.
std::mutex console_mutex;
std::condition_variable console_idle;
service_base* console_service;  // guarded by console_mutex
bool console_busy = false;      // the handler is inside stop(); guarded by console_mutex

bool console_handler(uint32_t event) {
    switch (event) {
        case platform::console_ctrl_c:
        case platform::console_ctrl_break:
        case platform::console_close:
        case platform::console_logoff:
        case platform::console_shutdown: {
            service_base* target;
            {
                std::lock_guard lock(console_mutex);
                target = console_service;
                console_busy = target != nullptr;
            }
            if (target) {
                target->stop();
                std::lock_guard lock(console_mutex);
                console_busy = false;
                console_idle.notify_all();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

win_fg::~win_fg() {
    leave_console();
}

void win_fg::leave_console() {
    std::unique_lock lock(console_mutex);
    if (console_service == this)
        console_service = nullptr;
    console_idle.wait(lock, [] { return !console_busy; });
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
    start_();
    return true;
}
