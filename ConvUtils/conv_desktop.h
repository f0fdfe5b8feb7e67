#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string_view>

#include "platform/result/result.h"

class QWidget;

// A window of the desktop, as the conversion helpers take it; null for none.
using HWND = QWidget*;

// What the conversion helpers ask of the desktop they run on: a message box,
// a window switched off and on around a modal run, and waits for a child
// during which the windows stay served. The default, for programs without
// windows (the gateway's server, tools, tests), writes a message as one
// line on standard error, leaves windows alone and simply waits. A program
// with windows installs its own once at start-up (ConvUtils/desktop gives
// the Qt one), so this library never links a toolkit.
class conv_desktop {
public:
    virtual ~conv_desktop() = default;

    // Shows `text` titled `title` with one OK button and returns when the
    // user has closed it.
    virtual void show_message(std::u16string_view title, std::u16string_view text) = 0;

    // Switches input to `window` (never null) off or on.
    virtual void set_window_enabled(HWND window, bool enabled) = 0;

    // Waits for the child `pid` to end and collects it, as
    // platform::wait_for_exit does.
    virtual platform::result<int> wait_for_exit(pid_t pid) = 0;

    // Runs `work`, which blocks (a conversion), while the windows stay
    // served: a Cancel clicked meanwhile is handled. Returns when it is done.
    virtual void run_while_serving(const std::function<void()>& work) = 0;
};

// The desktop in use: the one installed last, else the default.
conv_desktop& current_desktop();

// Makes `desktop` the one in use (null: the default again). Call it on the
// main thread before any helper runs; it is not guarded against helpers
// running at the same time.
void set_conv_desktop(std::unique_ptr<conv_desktop> desktop);

// The default's message: "<title>: <text>" and a line end on standard
// error, line ends inside the text made blanks so it stays one line.
void print_message_line(std::u16string_view title, std::u16string_view text);
