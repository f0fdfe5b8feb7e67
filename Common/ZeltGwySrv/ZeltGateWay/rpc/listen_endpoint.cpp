#include "Common/ZeltGwySrv/ZeltGateWay/rpc/listen_endpoint.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_key.h"
#include "ConvUtils/CConvRegKey.h"
#include "ConvUtils/diag_log.h"
#include "platform/text/utf.h"

namespace {

constexpr const char* default_address = "127.0.0.1";
constexpr int default_port = 9090;

std::string address_from_registry() {
    CConvRegKey value(HKEY_CURRENT_USER, gateway_key, u"ListenAddress", u"");
    const char16_t* text = value.GetString();
    if (text == nullptr || *text == u'\0')
        return default_address;
    return platform::to_utf8(text);
}

int port_from_environment() {
    const char* text = std::getenv("ZELTGATEWAY_PORT");
    if (text == nullptr || *text == '\0')
        return default_port;
    int port = -1;
    const char* end = text + std::strlen(text);
    // from_chars has to use up the whole text. For "90x" it stops at 'x', so stop differs from end
    // and the default is used. "70000" parses, but the range check rejects it, and "-1" is caught
    // by port < 0.
    const auto [stop, error] = std::from_chars(text, end, port);
    if (error != std::errc() || stop != end || port < 0 || port > 65535) {
        diag_log(1, "ZELTGATEWAY_PORT=\"%s\" is no port number; using %d", text, default_port);
        return default_port;
    }
    return port;
}

}  // namespace

listen_endpoint gateway_endpoint() {
    return {address_from_registry(), port_from_environment()};
}
