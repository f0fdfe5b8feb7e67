#pragma once

// For the gateway's tests: systemd's end of the notify protocol, a datagram
// socket bound at a path that NOTIFY_SOCKET then names.

#include <sys/socket.h>
#include <sys/un.h>

#include <string>
#include <vector>

#include "platform/fd/unique_fd.h"

class notify_socket {
public:
    explicit notify_socket(const std::string& path)
        : path_(path), fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        bound_ = fd_.valid() && path.size() < sizeof address.sun_path &&
                 (path.copy(address.sun_path, path.size()),
                  ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        const timeval safety_net{30, 0};
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &safety_net, sizeof safety_net);
    }

    bool bound() const { return bound_; }
    const std::string& path() const { return path_; }

    // The next report; waits for it (30 s at most).
    std::string next_report() const {
        char buffer[512];
        const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
        return n < 0 ? "(no report)" : std::string(buffer, static_cast<size_t>(n));
    }

    // The reports sent so far that nobody has read; does not wait.
    std::vector<std::string> pending_reports() const {
        std::vector<std::string> reports;
        char buffer[512];
        for (ssize_t n; (n = ::recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;)
            reports.emplace_back(buffer, static_cast<size_t>(n));
        return reports;
    }

private:
    std::string path_;
    platform::unique_fd fd_;
    bool bound_ = false;
};
