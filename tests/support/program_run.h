#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/fd/unique_fd.h"

// For tests: one run of a program with exactly the given environment, its
// standard output and error read through pipes. Waits are bounded by a
// generous safety net (30 s unless the caller gives a longer one for a slow
// program), after which the program is killed; the destructor kills a
// program that still runs.
class program_run {
public:
    program_run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                std::chrono::milliseconds safety_net = std::chrono::seconds(30));
    ~program_run();
    program_run(const program_run&) = delete;
    program_run& operator=(const program_run&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line of standard output without its '\n'; "" at the end.
    std::string next_output_line();

    void send_signal(int signal) const;

    // Reads both outputs to their end and returns the exit status (128 +
    // signal when a signal ended it, -1 when it could not be waited for).
    int finish();

    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }

private:
    // Reads what is there from whichever pipe is ready; false at the end of
    // both or when the safety net ran out.
    bool read_some();

    std::chrono::milliseconds safety_net_;
    pid_t pid_ = -1;
    platform::unique_fd out_;
    platform::unique_fd err_;
    std::string output_;   // everything read from standard output
    size_t consumed_ = 0;  // of output_, by next_output_line
    std::string errors_;
};
