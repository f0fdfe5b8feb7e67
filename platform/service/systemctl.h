#pragma once

#include <string>
#include <vector>

#include "platform/result/result.h"

namespace platform {

// Runs systemctl with `args` and waits for it; the result is its exit
// status. The program is /usr/bin/systemctl unless ZENTRIK_SYSTEMCTL names
// another, so tests can run without a service manager. No shell is involved.
result<int> run_systemctl(const std::vector<std::string>& args);

}  // namespace platform
