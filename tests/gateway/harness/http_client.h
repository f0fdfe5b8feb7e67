#pragma once

#include <string>

#include "platform/fd/unique_fd.h"

namespace gateway_test {

// One client connection to address:port (IPv4) over a real socket, speaking raw
// bytes so tests see exactly what the server sends. Reads give up after
// 20 s (a safety net against a hung server, not a timing assertion).
class http_client {
public:
    explicit http_client(int port, const char* address = "127.0.0.1");

    bool connected() const { return fd_.valid(); }

    // Sends all of `bytes`; false when the server has closed the connection.
    bool send(const std::string& bytes);

    // Reads one HTTP response: the head up to the empty line and a body of
    // its Content-Length (none without one). Empty when the connection
    // ended before a complete head.
    std::string read_response();

    // Waits for the first bytes of an answer and keeps them for the reads
    // above; false when the connection ended first.
    bool wait_for_answer();

    // Reads until the server closes the connection; what came before.
    std::string read_until_closed();

    // Reads until the server ends the connection (closes or resets it),
    // keeping what came for the reads above. False when the safety net ran
    // out first, i.e. the server kept the connection open.
    bool ended_by_server();

    // Whether the server has ended the connection by now, without waiting;
    // what came before is kept.
    bool ended_already();

    // Tells the server that nothing more will come (a half close), as a
    // client does that has sent all it had.
    void finish_sending();

    void close() { fd_.reset(); }

private:
    enum class fill_result {
        data,
        end,
        safety_net
    };
    fill_result fill_once(int flags);  // appends what the socket has to buffer_
    bool fill();                       // fill_once(0) == data

    platform::unique_fd fd_;
    std::string buffer_;
};

// The response to a GET of `uri` on a new connection to 127.0.0.1:`port`.
std::string get_response(int port, const std::string& uri);

// A POST of `body` to `uri` with its Content-Length.
std::string post_request(const std::string& body, const std::string& uri = "/");

// The body of a response (what follows the empty line).
std::string body_of(const std::string& response);

// The response with the value of its "Date: " header replaced by "*", so
// that a whole response can be compared byte for byte.
std::string without_date(const std::string& response);

// True when the response has a "Date: " header in the library's form
// ("Wed, 16 Dec 2026 9:5:7 GMT").
bool has_http_date(const std::string& response);

}  // namespace gateway_test
