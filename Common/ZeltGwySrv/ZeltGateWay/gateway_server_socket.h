#pragma once

#include <memory>
#include <string>

#include <thrift/transport/TServerSocket.h>

// The gateway's listening socket: Thrift's TServerSocket, except that a
// failed accept() is retried instead of ending the server. The library
// stops serving for good on any accept error, yet the usual ones pass:
// no descriptor or memory left for the moment (EMFILE, ENFILE, ENOBUFS,
// ENOMEM) or a connection reset while it waited (ECONNABORTED).
// A stop still ends accept() at once.
class gateway_server_socket : public apache::thrift::transport::TServerSocket {
public:
    gateway_server_socket(const std::string& address, int port);

protected:
    std::shared_ptr<apache::thrift::transport::TTransport> acceptImpl() override;
};
