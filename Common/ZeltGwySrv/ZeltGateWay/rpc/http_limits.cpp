/*
 * Builds the gateway's http_limits from registry overrides, falling back on the struct's defaults.
 * It also caps the connection count by the process's open-file limit.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_limits.h"

#include <sys/resource.h>

#include <algorithm>

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_key.h"
#include "ConvUtils/CConvRegKey.h"
#include "ConvUtils/diag_log.h"

namespace {

// The REG_DWORD `name`, or `fallback` when it is missing or 0.
template <typename T>
T setting(const char16_t* name, T fallback) {
    // A missing value reads as the 0 passed here, so a missing value and a zero both keep the
    // fallback.
    const uint32_t number = CConvRegKey(HKEY_CURRENT_USER, gateway_key, name, 0u).GetDWORD();
    return number == 0 ? fallback : T(number);
}

std::size_t half_the_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    // For example, a soft limit of 1024 allows 512 connections. An unlimited limit or a failed
    // query sets no cap.
    return static_cast<std::size_t>(limit.rlim_cur / 2);
}

}  // namespace

http_limits gateway_http_limits() {
    const http_limits defaults;
    http_limits limits;
    limits.head_timeout = setting(u"HeadTimeoutSeconds", defaults.head_timeout);
    limits.idle_timeout = setting(u"IdleTimeoutSeconds", defaults.idle_timeout);
    limits.max_body_bytes = setting(u"MaxBodyBytes", defaults.max_body_bytes);
    const std::size_t wanted = setting(u"MaxConnections", defaults.max_connections);
    // At least one connection is allowed, even when the descriptor limit is 0 or 1.
    limits.max_connections = std::max<std::size_t>(1, std::min(wanted, half_the_descriptor_limit()));
    if (limits.max_connections < wanted)
        diag_log(1, "gateway: at most %zu connections at once, half the descriptor limit (%zu wanted)",
                 limits.max_connections, wanted);
    return limits;
}
