#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/result/result.h"

// Where the converter `program` is: a bare name stands for the program
// beside the running one (the first place the original platform looks),
// never the working folder, where anyone could leave a program of that
// name; a path stays as it is.
platform::result<std::string> converter_program_path(const std::string& program);

// The priority conversions run at: what a "below normal" class maps to
// here, added to the nice value.
inline constexpr int below_normal_nice = 10;

// One run of the suite's print program on one document: started in a
// process group of its own at below-normal priority, its standard error
// kept for the reason, and the whole group killed when it ends, when the
// time runs out or when another thread cancels it, so no office process
// outlives its conversion. Shared between the thread that runs it and the
// thread that may cancel it.
//
//   auto job = std::make_shared<print_job>(command.argv);
//   std::thread worker([job] { outcome = job->run(convert_timeout()); });
//   ...                      // on Cancel: job->cancel();
class print_job {
public:
    enum class ending {
        converted,    // the program ended with status 0
        failed,       // it ended with another status
        timed_out,    // it was killed at the time limit
        over_memory,  // it was killed for using more than its memory limit
        cancelled,    // cancel() came first
        broken,       // it could not be started or waited for
    };

    struct outcome {
        ending how = ending::broken;
        int status = -1;                // the program's exit status when it ended by itself
        std::string message;            // failed: its first line on standard error; broken: why
        std::chrono::seconds limit{0};  // the time it was given
        std::string cleanup_failure;    // a failure on the way that decided nothing, for the log
    };

    // `argv` as print_helper_command makes it; a bare program name stands
    // for the program beside the running one.
    explicit print_job(std::vector<std::string> argv);

    // Runs the program and waits at most `limit` for it, and while it and
    // what it started use together at most `memory_bytes` (0: no limit).
    // Blocks; call once.
    outcome run(std::chrono::seconds limit, uint64_t memory_bytes = 0);

    // Ends the run from any thread: kills the program's group if it runs,
    // and a run that has not started yet starts nothing.
    void cancel();

    // The program as started (its full path once run() has found it).
    const std::string& program() const { return argv_.front(); }

private:
    std::vector<std::string> argv_;
    std::mutex mutex_;  // guards pid_ and cancelled_ against cancel()
    pid_t pid_ = 0;     // the running, not yet collected program; 0 for none
    bool cancelled_ = false;
};

// What became of a run, in words for a person, with the next step where
// there is one: "LibreOffice is missing or failed (run ZeltGateWay doctor)".
// The program's own line (outcome.message) is the detail under it. Empty
// for a converted document.
std::string failure_cause(const print_job::outcome& outcome);
