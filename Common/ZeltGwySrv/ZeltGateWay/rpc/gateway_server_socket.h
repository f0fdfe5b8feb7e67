#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <thrift/transport/TServerSocket.h>

// The gateway's listening socket: Thrift's TServerSocket, except that
// - a failed accept() is retried instead of ending the server. The library
//   stops serving for good on any accept error, yet the usual ones pass:
//   no descriptor or memory left for the moment (EMFILE, ENFILE, ENOBUFS,
//   ENOMEM) or a connection reset while it waited (ECONNABORTED). A stop
//   still ends accept() at once;
// - ending the connections on a stop also shuts their sockets down. The
//   library's notice wakes only threads that wait to read; a thread stuck
//   sending to a client that reads nothing would keep serve() from ever
//   returning.
class gateway_server_socket : public apache::thrift::transport::TServerSocket {
public:
    gateway_server_socket(const std::string& address, int port);

    void interruptChildren() override;

protected:
    std::shared_ptr<apache::thrift::transport::TTransport> acceptImpl() override;
    std::shared_ptr<apache::thrift::transport::TSocket> createSocket(THRIFT_SOCKET client) override;

private:
    class connection;

    std::mutex connections_mutex_;  // guards the two below
    std::vector<std::weak_ptr<connection>> connections_;
    size_t prune_at_ = 64;
};
