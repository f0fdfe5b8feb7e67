#include "platform/service/service_dispatcher.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/fd/unique_fd.h"
#include "platform/service/console_events.h"
#include "platform/signals/signal_watch.h"

namespace platform {

struct service_status_channel {
    explicit service_status_channel(std::u16string service_name)
        : name(std::move(service_name)), wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void wake_dispatcher() const {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake.get(), &one, sizeof one);  // a full counter still wakes
    }

    const std::u16string name;
    const unique_fd wake;  // eventfd: something below changed
    std::mutex mutex;      // guards the three fields below
    service_control_handler handler;
    bool main_ended = false;
    bool stopped = false;
};

namespace {

std::mutex dispatcher_mutex;
service_status_handle running_dispatcher;  // guarded by dispatcher_mutex

std::string notify_text(const service_status& status) {
    std::string text;
    std::string state;
    switch (status.current_state) {
        case service_start_pending:
            state = "Start pending";
            break;
        case service_running:
            text = "READY=1\n";
            state = "Running";
            break;
        case service_stop_pending:
            text = "STOPPING=1\n";
            state = "Stop pending";
            break;
        case service_stopped:
            state = "Stopped";
            break;
        default:
            state = "State " + std::to_string(status.current_state);
            break;
    }
    text += "STATUS=" + state;
    if (status.check_point)
        text += " (check point " + std::to_string(status.check_point) + ")";
    if (status.exit_code)
        text += " (exit code " + std::to_string(status.exit_code) + ")";
    if (status.wait_hint)
        text += "\nEXTEND_TIMEOUT_USEC=" + std::to_string(uint64_t{status.wait_hint} * 1000);
    return text;
}

// Waits until the wake counter or, when `watch_stop` is set, SIGTERM is ready.
void wait_for_change(const service_status_channel& channel, const signal_watch& stop_signal, bool watch_stop) {
    pollfd fds[2] = {{channel.wake.get(), POLLIN, 0}, {watch_stop ? stop_signal.fd() : -1, POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(channel.wake.get(), &count, sizeof count);
}

// SIGTERM, blocked in the first dispatcher's thread for the rest of the
// process: were the mask put back, the console signals blocked since would
// be unblocked with it, a late SIGTERM would kill instead of waiting, and at
// exit a signal still pending would end the process instead of its exit code.
const signal_watch* stop_signal_watch() {
    static const auto watch = signal_watch::open({SIGTERM}, signal_watch::on_end::keep_blocked);
    return watch.ok() ? &watch.value() : nullptr;
}

bool started_by_service_manager() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    return socket && *socket;
}

}  // namespace

bool run_service_dispatcher(const std::u16string& name, service_main_routine service_main) {
    if (!started_by_service_manager())
        return false;
    const signal_watch* stop_signal = stop_signal_watch();
    auto channel = std::make_shared<service_status_channel>(name);
    if (!stop_signal || !channel->wake.valid())
        return false;
    listen_for_console_events_except_sigterm();  // its thread inherits the blocked SIGTERM
    {
        std::lock_guard lock(dispatcher_mutex);
        running_dispatcher = channel;
    }

    std::thread main_thread([channel, service_main = std::move(service_main)] {
        service_main();
        {
            std::lock_guard lock(channel->mutex);
            channel->main_ended = true;
        }
        channel->wake_dispatcher();
    });

    for (;;) {
        service_control_handler handler;
        {
            std::lock_guard lock(channel->mutex);
            if (channel->stopped || (channel->main_ended && !channel->handler))
                break;
            handler = channel->handler;
        }
        // Until a handler is registered SIGTERM stays pending, not lost.
        wait_for_change(*channel, *stop_signal, static_cast<bool>(handler));
        if (!handler)
            continue;
        const auto got = stop_signal->wait(0);
        if (got.ok() && got.value())
            handler(service_control_stop);
    }
    main_thread.join();
    std::lock_guard lock(dispatcher_mutex);
    if (running_dispatcher == channel)
        running_dispatcher.reset();
    return true;
}

service_status_handle register_service_ctrl_handler(const std::u16string& name, service_control_handler handler) {
    std::lock_guard lock(dispatcher_mutex);
    if (!running_dispatcher || running_dispatcher->name != name)
        return nullptr;
    {
        std::lock_guard channel_lock(running_dispatcher->mutex);
        running_dispatcher->handler = std::move(handler);
    }
    running_dispatcher->wake_dispatcher();
    return running_dispatcher;
}

bool set_service_status(const service_status_handle& handle, const service_status& status) {
    if (!handle)
        return false;
    const bool sent = ::sd_notify(0, notify_text(status).c_str()) > 0;
    if (status.current_state == service_stopped) {
        {
            std::lock_guard lock(handle->mutex);
            handle->stopped = true;
        }
        handle->wake_dispatcher();
    }
    return sent;
}

}  // namespace platform
