#pragma once

// For tests: a TCP listener on a free port of 127.0.0.1 of this host that
// takes every connection, closes it unanswered and counts it, to tell
// whether anything reached the host's network.

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/fd/unique_fd.h"

class counting_listener {
public:
    counting_listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(fd_.get(), 16), 0);
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const platform::unique_fd connection(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (!connection.valid() || stopping_)
                    return;
                ++connections_;
            }
        });
    }
    ~counting_listener() {
        stopping_ = true;
        ::shutdown(fd_.get(), SHUT_RDWR);  // wakes the accept
        thread_.join();
    }
    counting_listener(const counting_listener&) = delete;
    counting_listener& operator=(const counting_listener&) = delete;

    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    platform::unique_fd fd_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};
