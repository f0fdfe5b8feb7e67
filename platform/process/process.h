#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fd/unique_fd.h"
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

// How a child is started beyond its arguments.
struct spawn_options {
    // The child leads a new process group whose id is its own pid, so
    // kill_process_group(pid) reaches it and everything it starts.
    bool new_process_group = false;
    // Added to the child's nice value: 0 keeps ours, 10 is "below normal".
    // Programs the child starts inherit it.
    int nice_increment = 0;
    // Descriptors the child gets as its standard input, output and
    // error; -1 leaves ours.
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
    // The child's whole environment ("NAME=value" strings) in place of
    // ours; nullptr keeps ours.
    const std::vector<std::string>* environment = nullptr;
};

// As the first form, with `options`.
result<pid_t> spawn(const std::vector<std::string>& argv, const spawn_options& options);

// This process's environment ("NAME=value" strings) with `variable`
// ("NAME=value") in place of NAME's own entry, for a child that is to see
// everything else as we do.
std::vector<std::string> environment_with(const std::string& variable);

// Starts a child that nobody waits for: a thread of this process collects
// it when it ends, so it never lingers as a zombie. For programs that are
// handed work and left alone (a viewer, a collector).
result<void> spawn_unwaited(const std::vector<std::string>& argv, const spawn_options& options = {});

// Waits for the child to end. A child killed by a signal gives 128 + signal,
// as a shell would report it.
result<int> wait_for_exit(pid_t pid);

// How a child ended, in words, from a status as wait_for_exit gives it:
// "killed by signal 9" for 128 + a signal (bwrap reports its child's
// signal the same way), else "exit status N".
std::string exit_text(int status);

// The same as a sentence's end after a program's name: "ended with status
// 3", or "ended (killed by signal 9)".
std::string ending_text(int status);

// Waits at most `limit` for the child to end without collecting it: until
// wait_for_exit it stays a zombie, so neither its pid nor its process group
// id can be taken by another process. True when it has ended, false when
// the time ran out.
result<bool> wait_until_ended(pid_t pid, std::chrono::milliseconds limit);

// A descriptor of the child that becomes readable when it ends (pidfd), for
// event loops that wait for a child among other things. Collect the child
// with wait_for_exit afterwards.
result<unique_fd> process_descriptor(pid_t pid);

// Sends SIGKILL to every process of the group `pgid`. A group with no
// process left is not an error.
result<void> kill_process_group(pid_t pgid);

// For a program that outlives whoever started it (a per-user server):
// closes every descriptor past standard error and moves to "/", so that
// nothing the starter left open (a test runner's pipe, a log) and none of
// its folders stay busy for as long as this process lives.
result<void> let_go_of_starter();

}  // namespace platform
