#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_version.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/listen_endpoint.h"
#include "platform/fd/fd_io.h"
#include "platform/fd/unique_fd.h"
#include "platform/service/systemctl.h"
#include "platform/service/unit_files.h"
#include "platform/text/utf.h"

namespace {

constexpr char subject[] = "gateway port";
constexpr char version_call[] = R"([1,"get_version",1,0,{}])";
constexpr char unit_name[] = "ZeltGateWay.service";

enum class listener {
    nobody,
    gateway,
    another_program
};

// The length a response head announces for its body; 0 without one.
size_t content_length(const std::string& head) {
    constexpr char field[] = "\r\ncontent-length:";
    std::string lower;
    for (char c : head)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const size_t at = lower.find(field);
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + sizeof field - 1, nullptr, 10);
}

// One HTTP response: its head and the body its Content-Length announces.
// The gateway keeps a connection open after answering, so the end of the
// connection cannot mark the end of the answer. Empty when the peer closed
// or stayed silent before a whole head.
std::string read_response(int fd) {
    std::string response;
    char buffer[4096];
    size_t body_end = std::string::npos;
    while (body_end == std::string::npos || response.size() < body_end) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || response.size() > 1 << 20)
            return body_end == std::string::npos ? std::string() : response;
        response.append(buffer, static_cast<size_t>(got));
        const size_t head_end = response.find("\r\n\r\n");
        if (body_end == std::string::npos && head_end != std::string::npos)
            body_end = head_end + 4 + content_length(response.substr(0, head_end));
    }
    return response;
}

// A wildcard listen address is reached on the loopback.
std::string reach_address(const std::string& listen_address) {
    return listen_address == "0.0.0.0" ? "127.0.0.1" : listen_address;
}

// Who answers a get_version call at address:port. The gateway's answer
// carries its version text; anything else, or no answer, is another program.
listener who_listens(const std::string& address, int port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1)
        return listener::nobody;
    const platform::unique_fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return listener::nobody;
    // A listener that never answers must not hold the doctor up.
    const timeval limit{10, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        return listener::nobody;
    const std::string body = version_call;
    // A loopback Host passes the gateway's Host check whatever its address.
    const std::string request =
        "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/x-thrift\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    if (!platform::write_all(fd.get(), request, "gateway").ok())
        return listener::another_program;
    const std::string version = platform::to_utf8(gateway_version);
    return read_response(fd.get()).find(version) != std::string::npos ? listener::gateway : listener::another_program;
}

// The service is wanted when it is installed and enabled: then it starts
// with the computer and callers of the RPC port count on it. Otherwise the
// port only matters to someone who means to start the service; links run
// without it.
bool service_wanted() {
    if (!platform::unit_file_exists(unit_name))
        return false;
    const auto enabled = platform::run_systemctl({"is-enabled", "--quiet", unit_name});
    return enabled.ok() && enabled.value() == 0;
}

finding check_port_listener() {
    const listen_endpoint endpoint = gateway_endpoint();
    if (endpoint.port == 0)
        return wrong(subject, "ZELTGATEWAY_PORT=0 lets the gateway pick a port that no caller knows",
                     "unset ZELTGATEWAY_PORT");
    const std::string address = reach_address(endpoint.address);
    const std::string where = address + ":" + std::to_string(endpoint.port);
    switch (who_listens(address, endpoint.port)) {
        case listener::gateway:
            return in_order(subject, "the gateway answers on " + where);
        case listener::another_program:
            return wrong(subject,
                         "another program holds " + where +
                             ", so the gateway cannot listen there; "
                             "find it with the command below and stop it",
                         "ss -ltnp 'sport = :" + std::to_string(endpoint.port) + "'");
        case listener::nobody:
            break;
    }
    if (!platform::unit_file_exists(unit_name))
        return wrong(subject, "nothing answers on " + where + ": the gateway service is not installed",
                     "ZeltGateWay install start");
    return wrong(subject, "nothing answers on " + where + ": the gateway service is not running", "ZeltGateWay start");
}

}  // namespace

finding check_port() {
    finding found = check_port_listener();
    if (!found.is_problem() || service_wanted())
        return found;
    found.state = finding::verdict::information;
    found.detail += " (zeltgateway: links work without it)";
    return found;
}
