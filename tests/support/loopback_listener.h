#pragma once

// For tests: a TCP socket listening on a free port of 127.0.0.1, so tests
// run in parallel never meet on a fixed port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/fd/unique_fd.h"

struct loopback_listener {
    platform::unique_fd fd;
    int port = 0;
};

// Bound and, unless `listening` is false, listening: a port taken and then
// let go (its listener destroyed) is one that nothing listens on.
inline loopback_listener listen_on_loopback(bool listening = true) {
    loopback_listener listener{platform::unique_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(listener.fd.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    if (listening)
        EXPECT_EQ(::listen(listener.fd.get(), 8), 0);
    ::getsockname(listener.fd.get(), reinterpret_cast<sockaddr*>(&address), &size);
    listener.port = ntohs(address.sin_port);
    return listener;
}
