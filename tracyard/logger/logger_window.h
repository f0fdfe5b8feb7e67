#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.h"
#include "platform/seqpacket/seqpacket.h"
#include "platform/signals/signal_watch.h"

namespace tracyard {

// The logger's message queue: its window (the socket that writers send the
// copy-data message to) and the quit message (SIGTERM, SIGINT or SIGHUP).
class logger_window {
public:
    // Takes the quit signals and binds the window's socket at `path`.
    static platform::result<logger_window> create(const std::string& path);

    // Answers one copy-data packet.
    using copy_data_handler = std::function<std::int32_t(std::string_view packet)>;

    enum class pumped {
        nothing,
        dispatched,
        quit
    };

    // Waits up to `timeout` (0: not at all) for input, then serves every
    // message that is waiting. A quit message wins over everything else.
    pumped pump(std::chrono::microseconds timeout, const copy_data_handler& on_copy_data);

private:
    logger_window(platform::signal_watch quit, platform::seqpacket_listener listener)
        : quit_(std::move(quit)), listener_(std::move(listener)) {}

    bool serve(const platform::seqpacket_connection& connection, const copy_data_handler& on_copy_data);

    platform::signal_watch quit_;
    platform::seqpacket_listener listener_;
    std::vector<platform::seqpacket_connection> connections_;
    std::vector<int> fds_;     // signals, listener, then the connections
    std::vector<bool> ready_;  // which of fds_ had input
};

}  // namespace tracyard
