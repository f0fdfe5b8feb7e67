/*
 * The log's title line: the gateway version text, in UTF-8.
 */
#include "gateway_log_title.h"

#include "gateway_version.h"
#include "platform/text/utf.h"

std::string gateway_log_title() {
    return platform::to_utf8(gateway_version) + " GateWay started";
}
