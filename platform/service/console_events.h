#pragma once

#include <cstdint>

namespace platform {

// Console control events, numbered as the handlers expect them. On Linux they
// arrive as signals: Ctrl+C is SIGINT, Ctrl+Break SIGQUIT, closing the
// terminal SIGHUP, and a system shutdown SIGTERM. Log-off (5) has no signal.
enum console_event : uint32_t {
    console_ctrl_c = 0,
    console_ctrl_break = 1,
    console_close = 2,
    console_logoff = 5,
    console_shutdown = 6,
};

// Returns true when it handled the event; false passes it to the handler
// added before it.
using console_ctrl_handler = bool (*)(uint32_t event);

// Adds `handler` to the process's console control handlers; the handler added
// last is asked first. Handlers run on a thread of our own, never inside a
// signal handler. An event that no handler takes gets the signal's default
// action (the process ends), as if nobody listened.
//
// The first call starts that thread and blocks the signals in the calling
// thread, so make it before the calling thread starts others: threads
// started afterwards inherit the block, and the signals reach only the
// listener.
void add_console_ctrl_handler(console_ctrl_handler handler);

// Starts listening for console events without SIGTERM, for a process whose
// service dispatcher takes SIGTERM as its stop control. Does nothing when the
// listener runs already.
void listen_for_console_events_except_sigterm();

}  // namespace platform
