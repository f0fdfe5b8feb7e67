/*
 * Finds systemctl (a non-empty ZENTRIK_SYSTEMCTL, else /usr/bin/systemctl), runs it with the
 * caller's arguments through spawn and wait_for_exit, and asks it whether systemd manages the
 * machine.
 */
#include "platform/service/systemctl.h"

#include <chrono>
#include <cstdlib>

#include "platform/filesystem/filesystem.h"
#include "platform/process/process.h"
#include "platform/process/program_output.h"

namespace platform {
namespace {

std::string systemctl_program() {
    const char* override_path = std::getenv("ZENTRIK_SYSTEMCTL");
    return override_path && *override_path ? override_path : "/usr/bin/systemctl";
}

}  // namespace

result<int> run_systemctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{systemctl_program()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto pid = spawn(argv);
    if (!pid.ok())
        return pid.error();
    return wait_for_exit(pid.value());
}

bool systemd_runs() {
    const std::string program = systemctl_program();
    if (!resolved_path(program).ok())
        return false;
    // A manager that is slow to answer is still there.
    const auto answer = run_for_output({program, "is-system-running"}, std::chrono::seconds(30));
    // Only the exact answer "offline" followed by a newline means no manager; a run that fails
    // counts as systemd running.
    return !answer.ok() || answer.value().text != "offline\n";
}

}  // namespace platform
