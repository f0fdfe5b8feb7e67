#include "platform/service/systemctl.h"

#include <cstdlib>

#include "platform/process/process.h"

namespace platform {

result<int> run_systemctl(const std::vector<std::string>& args) {
    const char* override_path = std::getenv("ZENTRIK_SYSTEMCTL");
    std::vector<std::string> argv{override_path && *override_path ? override_path : "/usr/bin/systemctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto pid = spawn(argv);
    if (!pid.ok())
        return pid.error();
    return wait_for_exit(pid.value());
}

}  // namespace platform
