#include "tests/gateway/harness/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdlib>
#include <regex>

namespace gateway_test {

http_client::http_client(int port, const char* address) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (!fd_.valid())
        return;
    timeval limit{20, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address, &target.sin_addr) != 1 ||
        ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
        fd_.reset();
}

bool http_client::send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

http_client::fill_result http_client::fill_once(int flags) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, flags);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return fill_result::safety_net;
        if (n <= 0)
            return fill_result::end;
        buffer_.append(chunk, static_cast<size_t>(n));
        return fill_result::data;
    }
}

bool http_client::fill() {
    return fill_once(0) == fill_result::data;
}

std::string http_client::read_response() {
    size_t head_end;
    while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (!fill())
            return {};
    }
    head_end += 4;
    size_t length = 0;
    static const std::regex content_length(R"(\r\nContent-Length: (\d+)\r\n)", std::regex::icase);
    std::smatch match;
    const std::string head = buffer_.substr(0, head_end);
    if (std::regex_search(head, match, content_length))
        length = std::strtoul(match[1].str().c_str(), nullptr, 10);
    while (buffer_.size() < head_end + length) {
        if (!fill())
            break;
    }
    const size_t end = std::min(buffer_.size(), head_end + length);
    std::string response = buffer_.substr(0, end);
    buffer_.erase(0, end);
    return response;
}

bool http_client::wait_for_answer() {
    return !buffer_.empty() || fill();
}

std::string http_client::read_until_closed() {
    while (fill()) {
    }
    return std::exchange(buffer_, {});
}

bool http_client::ended_by_server() {
    for (;;) {
        const fill_result got = fill_once(0);
        if (got != fill_result::data)
            return got == fill_result::end;
    }
}

bool http_client::ended_already() {
    for (;;) {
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
    return head_end == std::string::npos ? std::string() : response.substr(head_end + 4);
}

std::string without_date(const std::string& response) {
    static const std::regex date(R"(\r\nDate: [^\r]*\r\n)");
    return std::regex_replace(response, date, "\r\nDate: *\r\n", std::regex_constants::format_first_only);
}

bool has_http_date(const std::string& response) {
    static const std::regex date(
        R"(\r\nDate: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), [1-9]\d? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} [1-9]?\d:[1-9]?\d:[1-9]?\d GMT\r\n)");
    return std::regex_search(response, date);
}

}  // namespace gateway_test
