#pragma once

#include "Common/ZeltGwySrv/ZeltGateWay/service/service.h"

// A service run in the foreground: run() calls the start function on the
// calling thread until a console event (Ctrl+C, Ctrl+Break, closing the
// terminal, shutdown) makes the console handler call stop().
class win_fg : public service_base {
public:
    using service_base::service_base;

    // Stops the console handler from reaching this object any more; waits
    // while the handler is inside stop().
    ~win_fg() override;

    // Makes this object the console handler's target, installs the handler
    // and returns when the start function returns (true). An error raised by
    // the start function passes through.
    bool run() override;

protected:
    // Makes this object the console handler's target and installs the
    // handler (once per process). run() does it first; a subclass that
    // reports itself ready before its run() has begun does it earlier, so
    // that no console event finds the process without a handler.
    void enter_console();

    // What the destructor does, for subclasses whose own destructor must
    // keep the handler away before they take themselves apart.
    void leave_console();
};
