#include "tracyard/logger/main_loop.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace tracyard {
namespace {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto message_check_interval = 100us;
// Reading the clock costs about as much as taking a short row (it is no
// system call, but under a hypervisor not much cheaper), so while rows
// flow it is read once every few rows.
constexpr unsigned rows_per_clock_read = 8;
constexpr auto idle_wait = 20ms;
constexpr std::chrono::microseconds first_idle_slice = 100us;
// A reserved row whose length stays 0 this long (its writer died or hangs
// between reserving and publishing), or rows that wait this long for a log
// path, count as nothing to read: the idle processing must still run, or
// the logger would spin for ever without noticing that its writers ended.
constexpr auto stall_limit = 20ms;

// Waits out the idle time, serving messages as they come; false on quit.
// Rows are no message and wake nobody, so the ring is looked at between
// waits that double from 100 µs, and the wait ends as soon as a row can be
// taken: a writer that goes on after a pause finds the logger back within a
// fraction of the time it takes to fill the ring, while a logger idle for
// long wakes only a few times per 20 ms.
bool wait_for_input(logger_window& window, const logger_window::copy_data_handler& on_copy_data,
                    const trace_logger& logger) {
    const auto deadline = clock::now() + idle_wait;
    for (std::chrono::microseconds slice = first_idle_slice; !logger.row_ready() && !logger.stop_requested();
         slice *= 2) {
        const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - clock::now());
        if (left <= 0us)
            return true;
        if (window.pump(std::min(slice, left), on_copy_data) == logger_window::pumped::quit)
            return false;
    }
    return true;
}

}  // namespace

logger_end run_main_loop(trace_logger& logger, logger_window& window) {
    const logger_window::copy_data_handler on_copy_data = [&logger](std::string_view packet) {
        return logger.on_copy_data(packet);
    };
    clock::time_point next_check{};
    std::optional<clock::time_point> waiting_since;
    unsigned rows_since_clock_read = 0;
    for (;;) {
        // A log file that would not open ends the loop at the end of the
        // pass that served its path, before writers that end meanwhile
        // could make it look like a normal end.
        if (logger.stop_requested())
            return logger_end::failed;
        if (rows_since_clock_read == 0 || rows_since_clock_read == rows_per_clock_read) {
            rows_since_clock_read = 0;
            const auto now = clock::now();
            if (now >= next_check) {
                next_check = now + message_check_interval;
                const auto pumped = window.pump(0us, on_copy_data);
                if (pumped == logger_window::pumped::quit)
                    return logger_end::quit;
                if (pumped == logger_window::pumped::dispatched)
                    continue;
            }
        }
        bool idle = false;
        switch (logger.handle_row()) {
            case trace_logger::row_result::consumed:
                waiting_since.reset();
                ++rows_since_clock_read;
                break;
            case trace_logger::row_result::empty:
                waiting_since.reset();
                rows_since_clock_read = 0;
                idle = true;
                break;
            case trace_logger::row_result::waiting: {
                rows_since_clock_read = 0;
                const auto now = clock::now();
                if (!waiting_since)
                    waiting_since = now;
                idle = now - *waiting_since >= stall_limit;
                break;
            }
            case trace_logger::row_result::failed:
                return logger_end::failed;
        }
        if (idle) {
            // Idle only when no message waits: one that came since the last
            // look is served first.
            const auto pumped = window.pump(0us, on_copy_data);
            if (pumped == logger_window::pumped::quit)
                return logger_end::quit;
            if (pumped == logger_window::pumped::nothing) {
                switch (logger.idle()) {
                    case trace_logger::idle_result::go_on:
                        break;
                    case trace_logger::idle_result::no_writer_left:
                        return logger_end::no_writer_left;
                    case trace_logger::idle_result::failed:
                        return logger_end::failed;
                }
                if (!wait_for_input(window, on_copy_data, logger))
                    return logger_end::quit;
            }
        }
    }
}

}  // namespace tracyard
