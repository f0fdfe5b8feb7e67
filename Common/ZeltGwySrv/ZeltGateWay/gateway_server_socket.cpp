#include "gateway_server_socket.h"

#include <chrono>
#include <thread>

#include <thrift/transport/TTransportException.h>

#include "diag_log.h"

using apache::thrift::transport::TTransportException;

gateway_server_socket::gateway_server_socket(const std::string& address, int port)
    : TServerSocket(address, port) {}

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
