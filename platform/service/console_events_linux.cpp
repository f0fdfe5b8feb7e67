#include "platform/service/console_events.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/signals/signal_watch.h"

namespace platform {
namespace {

struct console_handlers {
    std::mutex mutex;
    std::vector<console_ctrl_handler> handlers;
    bool listening = false;
};

console_handlers& handlers() {
    static console_handlers instance;
    return instance;
}

uint32_t event_of(int signal) {
    switch (signal) {
        case SIGINT:
            return console_ctrl_c;
        case SIGQUIT:
            return console_ctrl_break;
        case SIGHUP:
            return console_close;
        default:
            return console_shutdown;
    }
}

// Nobody took the event: let the signal do what it would have done unwatched.
[[noreturn]] void default_action(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    std::abort();  // SIGQUIT and the rest end the process; never reached
}

void dispatch(int signal) {
    std::vector<console_ctrl_handler> current;
    {
        std::lock_guard lock(handlers().mutex);
        current = handlers().handlers;
    }
    const uint32_t event = event_of(signal);
    for (auto it = current.rbegin(); it != current.rend(); ++it) {
        if ((*it)(event))
            return;
    }
    default_action(signal);
}

void listen(std::initializer_list<int> signals) {
    {
        std::lock_guard lock(handlers().mutex);
        if (handlers().listening)
            return;
        handlers().listening = true;
    }
    auto watch = signal_watch::open(signals);
    if (!watch.ok())
        return;  // the signals keep their default action
    // The listener lives as long as the process, like the system's own
    // console thread; it holds nothing that needs an orderly end.
    std::thread([watch = std::move(watch.value())] {
        for (;;) {
            const auto got = watch.wait(-1);
            if (got.ok() && got.value())
                dispatch(*got.value());
        }
    }).detach();
}

}  // namespace

void add_console_ctrl_handler(console_ctrl_handler handler) {
    {
        std::lock_guard lock(handlers().mutex);
        handlers().handlers.push_back(handler);
    }
    listen({SIGINT, SIGQUIT, SIGHUP, SIGTERM});
}

void listen_for_console_events_except_sigterm() {
    listen({SIGINT, SIGQUIT, SIGHUP});
}

}  // namespace platform
