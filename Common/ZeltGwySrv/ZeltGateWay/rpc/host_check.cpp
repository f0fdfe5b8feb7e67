/*
 * Decides whether a request's Host value names this machine. host_part() reduces a value to its
 * lower-case host without a port, and is_loopback() recognises localhost and loopback addresses.
 * host_check compares any other host against extra names, which gateway_host_check() reads from
 * the AllowedHosts registry value. Configured names and request Hosts both pass through
 * host_part(), so the two sides are compared in the same form.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/host_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_key.h"
#include "ConvUtils/diag_log.h"
#include "platform/registry/registry.h"
#include "platform/text/ascii_lower.h"
#include "platform/text/utf.h"

namespace {

// The host of a Host value in lower case: the text before ":port", or
// inside "[...]" for an IPv6 address. Nothing when the value has no such
// form (an empty host, a port that is not a number, junk after "]").
std::optional<std::string> host_part(std::string_view value) {
    std::string_view host = value;
    std::string_view rest;
    // For "[::1]:9090", host becomes "::1" and rest becomes ":9090". A bracket that is never
    // closed is rejected.
    if (!value.empty() && value.front() == '[') {
        const size_t close = value.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = value.substr(1, close - 1);
        rest = value.substr(close + 1);
    } else if (const size_t colon = value.find(':'); colon != std::string_view::npos) {
        host = value.substr(0, colon);
        rest = value.substr(colon);
    }
    // Whatever follows the host must be a colon followed only by digits. A lone ":" with no digits
    // also passes.
    if (!rest.empty() && (rest.front() != ':' ||
                          !std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; })))
        return std::nullopt;
    if (host.empty())
        return std::nullopt;
    return platform::ascii_lower<char>(host);
}

bool is_loopback(const std::string& host) {
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

}  // namespace

host_check::host_check(const std::vector<std::string>& extra_hosts) {
    for (const std::string& entry : extra_hosts) {
        in6_addr v6{};
        // A bare IPv6 entry is kept whole, because host_part() would split it at its first colon.
        if (::inet_pton(AF_INET6, entry.c_str(), &v6) == 1)
            extra_hosts_.push_back(platform::ascii_lower<char>(entry));  // an IPv6 address without brackets
        else if (auto host = host_part(entry))
            extra_hosts_.push_back(std::move(*host));
        else if (!entry.empty())
            diag_log(1, "host_check: \"%s\" in AllowedHosts is no host name; ignored", entry.c_str());
    }
}

bool host_check::allows(const std::optional<std::string_view>& host) const {
    // A request with no Host field passes. An empty or malformed Host fails through host_part().
    if (!host)
        return true;
    const auto name = host_part(*host);
    if (!name)
        return false;
    return is_loopback(*name) || std::find(extra_hosts_.begin(), extra_hosts_.end(), *name) != extra_hosts_.end();
}

host_check gateway_host_check() {
    std::vector<std::string> hosts;
    const auto key = platform::registry_key::open(platform::registry_hive::current_user, gateway_key);
    // A failure to open the key and a failure to read the value are handled alike. A missing key
    // or value (ENOENT) quietly leaves only the local names allowed.
    const auto value = key.ok() ? key.value().value(u"AllowedHosts") : key.error();
    if (!value.ok()) {
        if (value.error().code != ENOENT)
            diag_log(1, "host_check: AllowedHosts not read, only local names are answered: %s",
                     value.error().text().c_str());
        return host_check(hosts);
    }
    for (const std::u16string& text : platform::data_as_texts(value.value().data))
        hosts.push_back(platform::to_utf8(text));
    return host_check(hosts);
}
