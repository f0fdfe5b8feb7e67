#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"

#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_version.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_connection.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/listen_endpoint.h"
#include "platform/service/systemctl.h"
#include "platform/service/unit_files.h"
#include "platform/text/utf.h"

namespace {

constexpr char subject[] = "gateway port";
constexpr char version_call[] = R"([1,"get_version",1,0,{}])";
constexpr char unit_name[] = "ZeltGateWay.service";
constexpr size_t max_answer = 1 << 20;  // the gateway's is a few dozen bytes

enum class listener {
    nobody,
    gateway,
    another_program
};

// A wildcard listen address is reached on the loopback.
std::string reach_address(const std::string& listen_address) {
    return listen_address == "0.0.0.0" ? "127.0.0.1" : listen_address;
}

// Who answers a get_version call at address:port. The gateway's answer
// carries its version text; anything else, or no answer, is another program.
listener who_listens(const std::string& address, int port) {
    // A listener that never answers must not hold the doctor up.
    http_connection client(address, port, 10);
    if (!client.connected())
        return listener::nobody;
    const std::string body = version_call;
    // A loopback Host passes the gateway's Host check whatever its address.
    const std::string request =
        "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/x-thrift\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    if (!client.send(request))
        return listener::another_program;
    const std::string version = platform::to_utf8(gateway_version);
    return client.read_response(max_answer).find(version) != std::string::npos ? listener::gateway
                                                                               : listener::another_program;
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

finding check_port_listener(bool systemd) {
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
    if (!systemd)
        return wrong(subject, "nothing answers on " + where + ": systemd does not run here, so no service can",
                     "ZeltGateWay console");
    if (!platform::unit_file_exists(unit_name))
        return wrong(subject, "nothing answers on " + where + ": the gateway service is not installed",
                     "ZeltGateWay install start");
    return wrong(subject, "nothing answers on " + where + ": the gateway service is not running", "ZeltGateWay start");
}

}  // namespace

finding check_port() {
    // Without systemd no service starts, whatever its unit says.
    const bool systemd = platform::systemd_runs();
    finding found = check_port_listener(systemd);
    if (!found.is_problem() || (systemd && service_wanted()))
        return found;
    found.state = finding::verdict::information;
    found.detail += " (zeltgateway: links work without it)";
    return found;
}
