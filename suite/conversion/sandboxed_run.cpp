/*
 * Runs a program under bwrap within a conversion's limits. The log is opened first and given to
 * the sandbox as both stdout and stderr. watch_process then enforces the memory and time limits.
 * Whenever the watch did not see a plain exit, the sandbox process is killed. It is always reaped
 * before anything is returned. Results are reported in a fixed order: a watch failure, then a
 * limit that was passed, then a failure to get the status, and finally the exit status itself.
 */
#include "suite/conversion/sandboxed_run.h"

#include <fcntl.h>
#include <signal.h>

#include <cstdint>

#include "platform/fd/unique_fd.h"
#include "platform/process/process.h"
#include "platform/process/process_watch.h"
#include "suite/conversion/convert_policy.h"

platform::result<sandboxed_end, drennet_outcome> run_sandboxed(const std::vector<std::string>& program,
                                                               const platform::sandbox_paths& paths,
                                                               const std::string& log,
                                                               std::chrono::milliseconds time) {
    // O_TRUNC leaves only this run's messages in the log, which callers read after the run.
    const platform::unique_fd messages(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!messages.valid())
        return drennet_outcome{drennet_no_office, platform::last_error("open(" + log + ")").text()};
    const auto pid = platform::spawn(platform::sandboxed_argv(sandbox_program(), paths, program),
                                     platform::spawn_options{.stdout_fd = messages.get(), .stderr_fd = messages.get()});
    if (!pid.ok())
        return drennet_outcome{drennet_no_office, "cannot start the sandbox: " + pid.error().text()};
    const auto watched =
        platform::watch_process(pid.value(), {.memory_bytes = uint64_t{convert_memory_mib()} << 20, .time = time});
    // Kills the sandbox even when watching itself failed, so nothing keeps running unwatched.
    if (!watched.ok() || watched.value() != platform::watch_end::ended)
        ::kill(pid.value(), SIGKILL);  // bwrap: everything inside goes with it
    // The wait comes before any return, so the child is reaped on every path.
    const auto status = platform::wait_for_exit(pid.value());
    if (!watched.ok())
        return drennet_outcome{drennet_no_office, watched.error().text()};
    if (watched.value() == platform::watch_end::over_memory)
        return sandboxed_end{sandboxed_end::how::over_memory};
    if (watched.value() == platform::watch_end::over_time)
        return sandboxed_end{sandboxed_end::how::over_time};
    if (!status.ok())
        return drennet_outcome{drennet_no_office, status.error().text()};
    return sandboxed_end{sandboxed_end::how::ended, status.value()};
}
