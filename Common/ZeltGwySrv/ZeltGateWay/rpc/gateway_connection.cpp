#include "Common/ZeltGwySrv/ZeltGateWay/rpc/gateway_connection.h"

#include <sys/socket.h>

#include <utility>

gateway_connection::gateway_connection(THRIFT_SOCKET client, std::shared_ptr<THRIFT_SOCKET> interrupt_listener,
                                       std::shared_ptr<std::atomic<std::size_t>> open)
    : TSocket(client, std::move(interrupt_listener)), open_(std::move(open)) {
    open_->fetch_add(1);
}

gateway_connection::~gateway_connection() {
    release_place();
}

void gateway_connection::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    TSocket::close();
    release_place();
}

void gateway_connection::shut_down() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ != THRIFT_INVALID_SOCKET)
        ::shutdown(socket_, SHUT_RDWR);
}

void gateway_connection::set_awaiting_head(bool awaiting) {
    std::lock_guard<std::mutex> lock(mutex_);
    awaiting_head_ = awaiting;
}

bool gateway_connection::give_way() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!awaiting_head_ || !open_ || socket_ == THRIFT_INVALID_SOCKET)
        return false;
    // Its thread wakes to the end of the stream and closes the descriptor;
    // the place is free now, so the count never waits for that thread.
    ::shutdown(socket_, SHUT_RDWR);
    release_place();
    return true;
}

void gateway_connection::release_place() {
    if (open_)
        open_->fetch_sub(1);
    open_.reset();
}
