#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/fd/unique_fd.h"
#include "platform/result/result.h"

namespace platform {

// One end of a Unix-domain SOCK_SEQPACKET connection: messages keep their
// boundaries, arrive in order and are never merged or split.
class seqpacket_connection {
public:
    // Connects to the socket bound at `path`. Fails with ENOENT or
    // ECONNREFUSED when nobody listens there, EAGAIN when the listener's
    // queue is full.
    static result<seqpacket_connection> connect(const std::string& path);

    // Two connected ends (socketpair), both close-on-exec: one for this
    // process, the other to hand to a child as one of its standard
    // descriptors.
    static result<std::pair<seqpacket_connection, seqpacket_connection>> pair();

    // Takes over `fd`, an end of such a connection that this process was
    // given (a child's standard input, say).
    static seqpacket_connection adopt(unique_fd fd) { return seqpacket_connection(std::move(fd)); }

    int fd() const { return fd_.get(); }

    // The process at the other end as it was when the connection was made
    // (SO_PEERCRED): tells one server from the next at the same path.
    result<pid_t> peer_pid() const;

    enum class blocking {
        wait,
        dont_wait
    };

    // Sends one packet. dont_wait fails with EAGAIN instead of blocking when
    // the peer's queue is full (a peer that does not read what it is sent).
    result<void> send(std::string_view packet, blocking how = blocking::wait) const;

    // Receives one packet of at most `max_size` bytes (a longer one is cut).
    // Nothing means the peer has closed its end. dont_wait fails with
    // EAGAIN instead of blocking when no packet is there.
    result<std::optional<std::string>> receive(std::size_t max_size, blocking how) const;

private:
    friend class seqpacket_listener;
    explicit seqpacket_connection(unique_fd fd) : fd_(std::move(fd)) {}

    unique_fd fd_;
};

// A listening socket bound at a path, which only this user (and root) may
// connect to (mode 0600). The name appears only once the socket accepts
// connections; a stale socket file left there by a dead
// process is replaced, anything else at the name is an error. The file is
// removed when this object dies, unless another listener has taken the
// name meanwhile.
class seqpacket_listener {
public:
    static result<seqpacket_listener> bind(const std::string& path);

    seqpacket_listener(seqpacket_listener&&) noexcept = default;
    seqpacket_listener& operator=(seqpacket_listener&&) = delete;
    seqpacket_listener(const seqpacket_listener&) = delete;
    ~seqpacket_listener();

    // Readable when a connection waits; for poll().
    int fd() const { return fd_.get(); }

    // The next waiting connection, or nothing when none waits. Never blocks.
    result<std::optional<seqpacket_connection>> accept() const;

private:
    seqpacket_listener(unique_fd fd, std::string path, dev_t dev, ino_t ino)
        : fd_(std::move(fd)), path_(std::move(path)), dev_(dev), ino_(ino) {}

    unique_fd fd_;
    std::string path_;
    dev_t dev_ = 0;  // identity of the socket file we made
    ino_t ino_ = 0;
};

}  // namespace platform
