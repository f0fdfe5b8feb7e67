#pragma once

#include <string>

// The title of every gateway log, the server's and a protocol-URL run's:
// the version text followed by " GateWay started".
std::string gateway_log_title();
