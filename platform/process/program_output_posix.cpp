/*
 * Runs a program with its standard output on a pipe and drains the pipe until the child and
 * everything it started have closed it, all under one deadline. After end-of-file it waits for the
 * child with whatever time is left. A timeout or a failed read kills the child's process group.
 * The child is collected in every case before any result is returned.
 */
#include "platform/process/program_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd/unique_fd.h"
#include "platform/poll/wait_readable.h"
#include "platform/process/process.h"

namespace platform {
namespace {

using clock = std::chrono::steady_clock;

// Reads the pipe until every writer has closed it or the deadline passes;
// false when the deadline came first.
result<bool> read_to_end(int fd, clock::time_point deadline, std::string& text) {
    const std::vector<int> fds{fd};
    std::vector<bool> ready;
    char buffer[4096];
    for (;;) {
        const auto left = deadline - clock::now();
        if (left <= clock::duration::zero())
            return false;
        wait_readable(fds, left, ready);
        if (!ready[0])
            continue;  // a signal cut the wait short, or the time ran out
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return last_error("read(pipe)");
        }
        // Appending and then trimming keeps text at most max_output_bytes while the pipe is still
        // drained, so extra bytes are read and dropped.
        text.append(buffer, static_cast<size_t>(got)).resize(std::min(text.size(), max_output_bytes));
    }
}

result<program_output> run_with(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                                const std::vector<std::string>* environment) {
    int ends[2];
    // O_CLOEXEC keeps both ends out of any other child started meanwhile; this child gets its own
    // copy as standard output through dup2.
    if (::pipe2(ends, O_CLOEXEC) < 0)
        return last_error("pipe2");
    const unique_fd reading(ends[0]);
    unique_fd writing(ends[1]);
    const auto pid =
        spawn(argv, spawn_options{.new_process_group = true, .stdout_fd = writing.get(), .environment = environment});
    if (!pid.ok())
        return pid.error();
    // Without this, our own writing end would hold the pipe open and read_to_end would never see
    // end-of-file.
    writing.reset();  // only the child writes now, so its end is the pipe's end

    const auto deadline = clock::now() + limit;
    program_output output;
    const auto read = read_to_end(reading.get(), deadline, output.text);
    bool ended = read.ok() && read.value();
    if (ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        // A child can close its standard output and keep running, so end-of-file alone does not
        // mean it has ended; this waits without collecting it.
        const auto waited = wait_until_ended(pid.value(), std::max(left, std::chrono::milliseconds(0)));
        ended = waited.ok() && waited.value();
    }
    if (!ended)
        (void)kill_process_group(pid.value());  // best effort: we report the failure below either way
    const auto status = wait_for_exit(pid.value());
    if (!read.ok())
        return read.error();
    if (!ended)
        return sys_error{"run(" + argv[0] + ")", ETIMEDOUT, {}};
    if (!status.ok())
        return status.error();
    output.status = status.value();
    return output;
}

}  // namespace

result<program_output> run_for_output(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    return run_with(argv, limit, nullptr);
}

result<program_output> run_for_output(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                                      const std::vector<std::string>& environment) {
    return run_with(argv, limit, &environment);
}

}  // namespace platform
