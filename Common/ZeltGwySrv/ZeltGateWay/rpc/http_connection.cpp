/*
 * Implements the client side of a plain HTTP exchange. The constructor opens an IPv4 TCP socket
 * with receive and send timeouts, and send() writes until every byte is out. read_response()
 * assembles one response from a buffer that fill_once() tops up. Bytes read past one response stay
 * in buffer_ for the next call, so responses on a kept-alive connection are split correctly.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_head_fields.h"

namespace {

// The body length the head (status line, fields, the empty line) announces.
uint64_t announced_length(std::string_view head) {
    // Field lines go through the same http_head_fields parser the server uses. A line it rejects
    // ends the scan and keeps any length taken before it, and a missing or malformed
    // Content-Length means no body.
    http_head_fields fields;
    size_t line_start = head.find("\r\n");  // after the status line
    // The loop ends once the CR LF at line_start is the last one in the head, which closes the
    // empty line.
    while (line_start != std::string_view::npos && line_start + 2 < head.size()) {
        line_start += 2;
        const size_t line_end = head.find("\r\n", line_start);
        if (line_end == std::string_view::npos || !fields.take(head.substr(line_start, line_end - line_start)))
            break;
        line_start = line_end;
    }
    return fields.content_length().value_or(0);
}

}  // namespace

http_connection::http_connection(const std::string& address, int port, int limit_seconds)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (!fd_.valid())
        return;
    // With these timeouts, a blocked recv() or send() fails with EAGAIN or EWOULDBLOCK after
    // limit_seconds. fill_once() reports that as time_out, and send() returns false.
    const timeval limit{limit_seconds, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    // A bad address or a failed connect leaves fd_ invalid, which connected() reports.
    if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1 ||
        ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
        fd_.reset();
}

bool http_connection::send(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a peer that has gone is a false, not a SIGPIPE.
        const ssize_t n = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

http_connection::fill_result http_connection::fill_once(int flags) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, flags);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return fill_result::time_out;
        if (n <= 0)
            return fill_result::end;
        buffer_.append(chunk, static_cast<size_t>(n));
        return fill_result::data;
    }
}

std::string http_connection::read_response(size_t most) {
    size_t head_end;
    // The head is sought from the start of the buffer. Passing `most` bytes without an empty line
    // returns empty, as does an end or a timeout.
    while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (buffer_.size() > most || fill_once(0) != fill_result::data)
            return {};
    }
    head_end += 4;
    if (head_end > most)
        return {};
    const uint64_t length = announced_length(std::string_view(buffer_).substr(0, head_end));
    // For example, with most at 100, a head of 40 bytes and a Content-Length of 500, end is 100:
    // 60 bytes of body are returned, and any extra bytes already read stay in buffer_.
    const size_t end = head_end + static_cast<size_t>(std::min<uint64_t>(length, most - head_end));
    while (buffer_.size() < end) {
        // A body cut short by an end or a timeout is returned as far as it arrived.
        if (fill_once(0) != fill_result::data)
            break;
    }
    const size_t taken = std::min(buffer_.size(), end);
    std::string response = buffer_.substr(0, taken);
    buffer_.erase(0, taken);
    return response;
}
