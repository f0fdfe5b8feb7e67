#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/filelock/file_lock.h"
#include "platform/seqpacket/seqpacket.h"

class QSocketNotifier;

// One run per link: the first run of a link holds a per-user lock named
// after the link and listens beside it; a second start of the same link
// finds the lock held, asks the first run to come forward and ends.
// Used on the main thread of a program with a QApplication.
class one_run_per_link {
public:
    // Claims `link` for this run; `come_forward` is called on the main
    // thread whenever a second start asks. Null when another run has the
    // link: it was asked to come forward (or was about to end), and this
    // start has nothing to do. Where no lock can be made, the run goes on
    // unguarded (one diagnostics line).
    static std::unique_ptr<one_run_per_link> claim(const std::string& link, std::function<void()> come_forward);

    ~one_run_per_link();
    one_run_per_link(const one_run_per_link&) = delete;
    one_run_per_link& operator=(const one_run_per_link&) = delete;

private:
    one_run_per_link() = default;

    std::unique_ptr<platform::held_file_lock> lock_;
    std::unique_ptr<platform::seqpacket_listener> listener_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
