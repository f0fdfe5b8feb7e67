#include "Common/ZeltGwySrv/ZeltGateWay/rpc/gateway_server_socket.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>

#include "diag_log.h"

using apache::thrift::transport::TSocket;
using apache::thrift::transport::TTransportException;

// An accepted connection that a stop can shut down. Closing and shutting
// down take one lock, so a shutdown never reaches a descriptor number that
// was closed and handed out again.
class gateway_server_socket::connection : public TSocket {
public:
    using TSocket::TSocket;

    void close() override {
        std::lock_guard<std::mutex> lock(mutex_);
        TSocket::close();
    }

    // Wakes a thread blocked in send() or recv() on this connection.
    void shut_down() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (socket_ != THRIFT_INVALID_SOCKET)
            ::shutdown(socket_, SHUT_RDWR);
    }

private:
    std::mutex mutex_;
};

gateway_server_socket::gateway_server_socket(const std::string& address, int port)
    : TServerSocket(address, port) {}

void gateway_server_socket::interruptChildren() {
    TServerSocket::interruptChildren();
    std::vector<std::shared_ptr<connection>> open;
    {
        std::lock_guard<std::mutex> lock(connections_mutex_);
        for (const auto& weak : connections_) {
            if (auto live = weak.lock())
                open.push_back(std::move(live));
        }
    }
    for (const auto& live : open)
        live->shut_down();
}

std::shared_ptr<apache::thrift::transport::TTransport> gateway_server_socket::acceptImpl() {
    for (bool reported = false;; reported = true) {
        try {
            return TServerSocket::acceptImpl();
        } catch (const TTransportException& e) {
            // INTERRUPTED is a stop, NOT_OPEN a closed socket: both end serving.
            if (e.getType() != TTransportException::UNKNOWN)
                throw;
            if (!reported)
                diag_log(1, "gateway_server_socket: accept failed, trying again: %s", e.what());
        }
        // Give the system a moment to free what it ran out of; a stop is
        // still seen by the next wait for a connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::shared_ptr<TSocket> gateway_server_socket::createSocket(THRIFT_SOCKET client) {
    auto socket = interruptableChildren_ ? std::make_shared<connection>(client, pChildInterruptSockReader_)
                                         : std::make_shared<connection>(client);
    std::lock_guard<std::mutex> lock(connections_mutex_);
    // Ended connections are dropped from the list now and then, so it stays
    // near the number of open ones.
    if (connections_.size() >= prune_at_) {
        std::erase_if(connections_, [](const std::weak_ptr<connection>& weak) { return weak.expired(); });
        prune_at_ = std::max<size_t>(64, 2 * connections_.size());
    }
    connections_.push_back(socket);
    return socket;
}
