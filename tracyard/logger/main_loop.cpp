#include "tracyard/logger/main_loop.h"

#include <chrono>
#include <optional>

namespace tracyard {
namespace {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto message_check_interval = 100us;
constexpr auto idle_wait = 20ms;
// A reserved row whose length stays 0 this long (its writer died or hangs
// between reserving and publishing), or rows that wait this long for a log
// path, count as nothing to read: the idle processing must still run, or
// the logger would spin for ever without noticing that its writers ended.
constexpr auto stall_limit = 20ms;

// Waits out the idle time, serving messages as they come; false on quit.
bool wait_for_input(logger_window& window, const logger_window::copy_data_handler& on_copy_data) {
    const auto deadline = clock::now() + idle_wait;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
        if (left <= 0ms)
            return true;
        if (window.pump(static_cast<int>(left.count()), on_copy_data) == logger_window::pumped::quit)
            return false;
    }
}

}  // namespace

logger_end run_main_loop(trace_logger& logger, logger_window& window) {
    const logger_window::copy_data_handler on_copy_data = [&logger](std::string_view packet) {
        return logger.on_copy_data(packet);
    };
    clock::time_point next_check{};
    std::optional<clock::time_point> waiting_since;
    for (;;) {
        const auto now = clock::now();
        const bool empty = logger.ring_empty();
        if (empty || now >= next_check) {
            next_check = now + message_check_interval;
            const auto pumped = window.pump(0, on_copy_data);
            if (pumped == logger_window::pumped::quit)
                return logger_end::quit;
            if (pumped == logger_window::pumped::dispatched)
                continue;
        }
        const bool stalled = waiting_since && now - *waiting_since >= stall_limit;
        if (empty || stalled) {
            waiting_since.reset();
            switch (logger.idle()) {
            case trace_logger::idle_result::go_on:
                break;
            case trace_logger::idle_result::no_writer_left:
                return logger_end::no_writer_left;
            case trace_logger::idle_result::failed:
                return logger_end::failed;
            }
            if (!wait_for_input(window, on_copy_data))
                return logger_end::quit;
        } else {
            switch (logger.handle_row()) {
            case trace_logger::row_result::consumed:
                waiting_since.reset();
                break;
            case trace_logger::row_result::waiting:
                if (!waiting_since)
                    waiting_since = now;
                break;
            case trace_logger::row_result::failed:
                return logger_end::failed;
            }
        }
        if (logger.stop_requested())
            return logger_end::failed;
    }
}

}  // namespace tracyard
