#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/result/result.h"
#include "platform/sandbox/sandbox.h"
#include "suite/conversion/conversion_outcome.h"

// How a program run in the sandbox under a conversion's limits ended.
struct sandboxed_end {
    enum class how { ended, over_memory, over_time } end = how::ended;
    int status = 0;  // the sandbox's exit status, when it ended
};

// Runs `program` (argv) in the sandbox, seeing `paths`, with its standard
// output and error in the new file `log`, within ConvertMemoryMiB for it
// and everything it starts and, unless `time` is 0, that long. A run past a
// limit is killed with everything in its sandbox. The failure is a
// drennet_no_office outcome: the log or the sandbox could not be made, or
// the run could not be watched.
platform::result<sandboxed_end, drennet_outcome> run_sandboxed(const std::vector<std::string>& program,
                                                               const platform::sandbox_paths& paths,
                                                               const std::string& log,
                                                               std::chrono::milliseconds time);
