#pragma once

#include <memory>

#include "Common/ZeltGwySrv/ZeltGateWay/url/work_request.h"

// Runs one protocol-URL request to its end on the calling thread: creates the
// gateway log and a connector handler that shares it, executes the request
// when there is one, and releases request, handler and log (the handler
// before the log it writes its last record to).
void run_url(std::shared_ptr<work_request> request);
