#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/result/result.h"

namespace platform {

// Starts argv[0] with exactly these arguments, with this process's
// environment and working folder, and with no signal blocked or ignored
// (whatever this process blocks or ignores). No shell is involved, so
// nothing in an argument is ever re-parsed. Does not wait for the child.
result<pid_t> spawn(const std::vector<std::string>& argv);

// As above, but the child gets exactly `environment` ("NAME=value" strings)
// instead of this process's environment.
result<pid_t> spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

// Waits for the child to end. A child killed by a signal gives 128 + signal,
// as a shell would report it.
result<int> wait_for_exit(pid_t pid);

}  // namespace platform
