#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which Host a request may name. A web page of any other site, even one
// whose name was made to point at this computer (DNS rebinding), sends its
// own name as Host, so answering only local names keeps pages of other
// sites from calling or reading the gateway.
//
// Allowed: the loopback names and addresses "localhost", 127.x.y.z and
// "[::1]" (letter case aside), and the extra names given, each with or
// without a port ("localhost:9090"). A request without Host (older
// clients of the suite) is allowed; an empty Host is not.
class host_check {
public:
    // `extra_hosts`: further names or addresses, e.g. "gateway.example"
    // or "[fd00::5]", without or with a port (which is ignored).
    explicit host_check(const std::vector<std::string>& extra_hosts = {});

    // `host`: the Host field's value without surrounding blanks, or
    // nothing when the request had none.
    bool allows(const std::optional<std::string_view>& host) const;

private:
    std::vector<std::string> extra_hosts_;  // lower case, without port
};

// The gateway's check: the REG_MULTI_SZ "AllowedHosts" under the gateway's
// key names the extra hosts (for a gateway that "ListenAddress" opens to
// other computers).
host_check gateway_host_check();
