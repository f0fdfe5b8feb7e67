/*
 * Converts the UTF-16 version text to UTF-8 and appends the fixed suffix.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_log_title.h"

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_version.h"
#include "platform/text/utf.h"

std::string gateway_log_title() {
    return platform::to_utf8(gateway_version) + " GateWay started";
}
