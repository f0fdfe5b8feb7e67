#pragma once

#include <string>
#include <vector>

#include "platform/result/result.h"

namespace platform {

// Runs systemctl with `args` and waits for it; the result is its exit
// status. The program is /usr/bin/systemctl unless ZENTRIK_SYSTEMCTL names
// another, so tests can run without a service manager. No shell is involved.
result<int> run_systemctl(const std::vector<std::string>& args);

// Whether systemd runs as this machine's service manager, as systemctl
// tells: `systemctl is-system-running` says "offline" in a container or
// WSL without it and in a chroot, and there is no systemctl at all where
// systemd is not installed. Any other answer means it runs.
bool systemd_runs();

}  // namespace platform
