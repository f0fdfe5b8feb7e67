#include "tracyard/logger/logger_window.h"

#include <signal.h>

#include <cerrno>

#include "platform/poll/wait_readable.h"
#include "tracyard/ring/copy_data.h"

namespace tracyard {
namespace {

// Writers connect, send their one packet and go; a connection still open
// beyond this many is the oldest's loss, so that nobody can use up the
// logger's descriptors by opening connections and leaving them idle.
constexpr std::size_t max_connections = 32;

}  // namespace

platform::result<logger_window> logger_window::create(const std::string& path) {
    auto quit = platform::signal_watch::open({SIGTERM, SIGINT, SIGHUP});
    if (!quit.ok())
        return quit.error();
    auto listener = platform::seqpacket_listener::bind(path);
    if (!listener.ok())
        return listener.error();
    return logger_window(std::move(quit.value()), std::move(listener.value()));
}

logger_window::pumped logger_window::pump(std::chrono::microseconds timeout, const copy_data_handler& on_copy_data) {
    fds_.assign({quit_.fd(), listener_.fd()});
    for (const auto& connection : connections_)
        fds_.push_back(connection.fd());
    platform::wait_readable(fds_, timeout, ready_);

    if (ready_[0]) {
        const auto signal = quit_.wait(0);
        if (!signal.ok() || signal.value())
            return pumped::quit;
    }
    bool dispatched = false;
    // Walk back to front so that closing a connection leaves the indexes
    // of those not yet visited alone.
    for (std::size_t i = connections_.size(); i-- > 0;) {
        if (!ready_[2 + i])
            continue;
        dispatched = true;
        if (!serve(connections_[i], on_copy_data))
            connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (ready_[1]) {
        for (;;) {
            auto accepted = listener_.accept();
            if (!accepted.ok() || !accepted.value())
                break;
            dispatched = true;
            // The packet usually comes with the connection: serve it now.
            if (!serve(*accepted.value(), on_copy_data))
                continue;
            if (connections_.size() == max_connections)
                connections_.erase(connections_.begin());
            connections_.push_back(std::move(*accepted.value()));
        }
    }
    return dispatched ? pumped::dispatched : pumped::nothing;
}

// Serves the packet waiting on `connection`, if any; false when the
// connection is finished with. The answer never waits: a peer that sends
// and does not read its answers has filled its queue, and loses its
// connection rather than stop the logger in the middle of its rows.
bool logger_window::serve(const platform::seqpacket_connection& connection, const copy_data_handler& on_copy_data) {
    using blocking = platform::seqpacket_connection::blocking;
    const auto packet = connection.receive(max_copy_data_packet, blocking::dont_wait);
    if (!packet.ok())
        return packet.error().code == EAGAIN;
    if (!packet.value())
        return false;
    const std::int32_t answer = on_copy_data(*packet.value());
    return connection.send(encode_answer(answer), blocking::dont_wait).ok();
}

}  // namespace tracyard
