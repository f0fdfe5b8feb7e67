/*
 * Adds test-only reads on top of http_connection: fill_once(flags) puts what arrives into buffer_
 * and reports data, an end or another result, and these helpers loop on it, so bytes read while
 * waiting for an end stay in buffer_ for later reads. The free helpers build requests and cut
 * responses down for comparison.
 */
#include "tests/gateway/harness/http_client.h"

#include <sys/socket.h>

#include <regex>
#include <utility>

namespace gateway_test {

bool http_client::wait_for_answer() {
    return !buffer_.empty() || fill();
}

std::string http_client::read_until_closed() {
    // Loops until a read brings no data (an end, or the 20 s net running out), then hands over the
    // whole buffer and leaves it empty.
    while (fill()) {
    }
    return std::exchange(buffer_, {});
}

bool http_client::ended_by_server() {
    for (;;) {
        const fill_result got = fill_once(0);
        // Any result that is neither data nor an end, such as the safety net running out, gives
        // false.
        if (got != fill_result::data)
            return got == fill_result::end;
    }
}

bool http_client::ended_already() {
    for (;;) {
        // MSG_DONTWAIT lets the loop take only what is already there; it stops at the first read
        // that is not data, and only an end gives true.
        const fill_result got = fill_once(MSG_DONTWAIT);
        if (got != fill_result::data)
            return got == fill_result::end;
    }
}

void http_client::finish_sending() {
    ::shutdown(fd_.get(), SHUT_WR);
}

std::string get_response(int port, const std::string& uri) {
    http_client client(port);
    client.send("GET " + uri + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    return client.read_response();
}

std::string post_request(const std::string& body, const std::string& uri) {
    return "POST " + uri + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/x-thrift\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string body_of(const std::string& response) {
    const size_t head_end = response.find("\r\n\r\n");
    // A response with no blank line gives an empty body; otherwise the four bytes of CRLFCRLF are
    // skipped.
    return head_end == std::string::npos ? std::string() : response.substr(head_end + 4);
}

std::string without_date(const std::string& response) {
    static const std::regex date(R"(\r\nDate: [^\r]*\r\n)");
    // format_first_only replaces only the first Date header.
    return std::regex_replace(response, date, "\r\nDate: *\r\n", std::regex_constants::format_first_only);
}

bool has_http_date(const std::string& response) {
    // Hours, minutes and seconds may lack a leading zero, as in 9:5:7; the day has no leading zero
    // and the year has four digits.
    static const std::regex date(
        R"(\r\nDate: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), [1-9]\d? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} [1-9]?\d:[1-9]?\d:[1-9]?\d GMT\r\n)");
    return std::regex_search(response, date);
}

}  // namespace gateway_test
