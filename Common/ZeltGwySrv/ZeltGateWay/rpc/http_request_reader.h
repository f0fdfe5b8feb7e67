#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_limits.h"
#include "platform/result/result.h"

// Why a request could not be read.
enum class read_failure {
    closed,          // the client ended the connection (or a stop shut it down)
    timed_out,       // the client took longer than its limit
    head_too_large,  // a head line or the whole head is over its limit: "431"
    body_too_large,  // the body is over its limit: "413"
    malformed,       // a chunked body that breaks the rules: "400"
};

// Reads the requests of one connection off its socket, within the limits:
// a head must arrive within head_timeout (its first from the connection's
// start), the next request's first byte within idle_timeout, a body within
// head_timeout after its head; no line, head or body beyond its size. What
// it holds is bounded by a line (head) and by max_body_bytes (body).
// Bytes that follow a request stay for the next one. Used by the thread of
// its connection only.
//
//   reader.begin_request();             // waits for the next request
//   while (!(line = reader.head_line().value()).empty()) ...
//   reader.read_body(length, body);     // or read_chunked_body(body)
class http_request_reader {
public:
    http_request_reader(int socket, const http_limits& limits);
    ~http_request_reader();

    http_request_reader(const http_request_reader&) = delete;
    http_request_reader& operator=(const http_request_reader&) = delete;

    // Waits for the first byte of the next request and starts its head's
    // clock and size count.
    platform::result<void, read_failure> begin_request();

    // The next line of the head, without its CR LF; valid until the next
    // call. An empty line ends the head.
    platform::result<std::string_view, read_failure> head_line();

    // A body of `length` bytes, appended to `body`.
    platform::result<void, read_failure> read_body(uint64_t length, std::string& body);

    // A chunked body up to and including its trailer, appended to `body`.
    platform::result<void, read_failure> read_chunked_body(std::string& body);

    const http_limits& limits() const { return limits_; }

    // After a refusal: reads and drops what the client still sends, for a
    // short while at most, so that closing the connection does not reset
    // it before the client has read the answer.
    void drain();

private:
    using clock = std::chrono::steady_clock;

    size_t buffered() const { return end_ - start_; }
    // A line (within `max_line`) ending before `deadline_`, counted
    // against `budget` bytes.
    platform::result<std::string_view, read_failure> line(size_t& budget, read_failure too_long);
    // Moves between one and `count` bytes to `body`, taking them off `count`.
    platform::result<void, read_failure> body_bytes(uint64_t& count, std::string& body);
    // Reads what the socket has into the buffer, waiting until `deadline_`.
    platform::result<void, read_failure> fill();

    int socket_;
    http_limits limits_;
    std::unique_ptr<char[]> buffer_;  // made at the first read
    size_t capacity_ = 0;
    size_t start_ = 0;  // unread bytes are [start_, end_)
    size_t end_ = 0;
    bool first_request_ = true;
    clock::time_point deadline_;
    size_t head_left_ = 0;  // of max_head_bytes
};
