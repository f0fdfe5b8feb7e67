#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include <thrift/transport/TSocket.h>

// A connection accepted by gateway_server_socket: it holds one of the open
// places until it is closed, a stop can shut it down, and while it waits
// for a request head (the first or the next) it may give way to a new
// client when every place is taken. Closing, shutting down and giving way
// take one lock, so none of them reaches a descriptor number that was
// closed and handed out again.
class gateway_connection : public apache::thrift::transport::TSocket {
public:
    gateway_connection(THRIFT_SOCKET client, std::shared_ptr<THRIFT_SOCKET> interrupt_listener,
                       std::shared_ptr<std::atomic<std::size_t>> open);
    ~gateway_connection() override;

    void close() override;

    // Wakes a thread blocked in send() or recv() on this connection.
    void shut_down();

    // Said by the connection's reader: whether it now waits for (the rest
    // of) a request head. A new connection does.
    void set_awaiting_head(bool awaiting);

    // When the connection waits for a head: shuts it down and gives up its
    // place at once, so a new client can have it; true then.
    bool give_way();

private:
    void release_place();

    std::mutex mutex_;
    std::shared_ptr<std::atomic<std::size_t>> open_;  // empty once released
    bool awaiting_head_ = true;
};
