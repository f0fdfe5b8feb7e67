#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fd/unique_fd.h"

// A small HTTP/1.1 client on one TCP connection to an IPv4 address. It
// sends bytes as given and reads whole responses, the body by its
// Content-Length: the gateway keeps a connection open after answering, so
// the end of the connection cannot mark the end of an answer. The doctor
// asks the gateway through it; the tests see through it exactly what the
// server sends.
class http_connection {
public:
    // Connects at once; connected() says whether that worked. Each later
    // send or read gives up after `limit_seconds`.
    http_connection(const std::string& address, int port, int limit_seconds);

    bool connected() const { return fd_.valid(); }

    // Sends all of `bytes`; false when the peer has closed the connection.
    bool send(std::string_view bytes);

    // One response: the head up to the empty line and the body of its
    // Content-Length (none without one). Empty when the connection ended
    // or the time ran out before a complete head, or the head alone would
    // pass `most` bytes; a body is cut at `most`.
    std::string read_response(size_t most = SIZE_MAX);

protected:
    enum class fill_result {
        data,
        end,
        time_out,
    };
    // Appends what the socket has to buffer_ (recv with `flags`).
    fill_result fill_once(int flags);

    platform::unique_fd fd_;
    std::string buffer_;  // received and not yet handed out
};
