#pragma once

#include <memory>
#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/url/work_request.h"

// Runs one protocol-URL request to its end on the calling thread: creates the
// gateway log and a connector handler that shares it, executes the request
// when there is one (`link` is the URL it came from; a second start of the
// same link while this one runs only brings this one forward), releases
// request and handler (the handler before the log it writes its last record
// to), then shows the person how the run ended. Returns the exit status:
// 0 done, cancelled or left to the run already working on the link; 1 when
// something was not done, also when `request` is null (a malformed link).
int run_url(const std::u16string& link, std::shared_ptr<work_request> request);
