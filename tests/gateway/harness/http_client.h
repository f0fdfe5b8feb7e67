#pragma once

#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_connection.h"

namespace gateway_test {

// The gateway's own client to address:port, with what only tests ask of a
// connection: waits for its end, half closes. Reads give up after 20 s (a
// safety net against a hung server, not a timing assertion).
class http_client : public ::http_connection {
public:
    explicit http_client(int port, const char* address = "127.0.0.1") : ::http_connection(address, port, 20) {}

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
    bool fill() { return fill_once(0) == fill_result::data; }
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
