#pragma once

#include "tracyard/logger/logger_window.h"
#include "tracyard/logger/trace_logger.h"

namespace tracyard {

enum class logger_end {
    no_writer_left,
    quit,
    failed
};

// The logger's single-threaded loop. Waiting messages go first; otherwise
// one row per pass while rows wait, with the window checked at most every
// 100 µs (a check costs a system call, a row far less). With nothing to
// read it runs the idle processing and then waits up to 20 ms, woken at
// once by a message and soon by new rows.
logger_end run_main_loop(trace_logger& logger, logger_window& window);

}  // namespace tracyard
