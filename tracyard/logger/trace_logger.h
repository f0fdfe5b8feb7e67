#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/filesystem/append_anchor.h"
#include "tracyard/logger/instance_watch.h"
#include "tracyard/logger/row_order.h"
#include "tracyard/logger/trace_log.h"
#include "tracyard/ring/ring_files.h"
#include "tracyard/ring/ring_reader.h"

namespace tracyard {

// What the logger does with rows, the log file, the copy-data message and
// its idle time; the main loop decides when each runs.
class trace_logger {
public:
    trace_logger(const ring_files& files, std::string folder)
        : files_(files), reader_(files.header(), files.ring()), instances_(std::move(folder)) {}

    void register_instance(std::uint32_t instance) { instances_.add(instance); }

    // True when handle_row() would take or refuse a row now: a log file is
    // open and the row at read_offset is published.
    bool row_ready() const { return log_file_ && reader_.published(); }

    // Set when the log file could not be opened: the loop ends after its pass.
    bool stop_requested() const { return stop_requested_; }

    // The answer to a copy-data packet: 1 when its path was taken (even if
    // the file then would not open), 0 when a path is set already or the
    // packet's path does not fit.
    std::int32_t on_copy_data(std::string_view packet);

    enum class row_result {
        consumed,
        empty,
        waiting,
        failed
    };

    // Takes the row at read_offset into the log. Leaves the ring alone when
    // it is empty, and while rows wait (no log file open yet, or the row
    // not published yet).
    row_result handle_row();

    enum class idle_result {
        go_on,
        no_writer_left,
        failed
    };

    // Forgets ended writers; flushes and closes the log (with the stopped
    // notice when no writer is left, and no row they published is still in
    // the ring), then reopens it.
    idle_result idle();

    // The quit message: the rows held back for a gap are written after all,
    // gaps reported, and the log is closed without the stopped notice.
    void quit();

    // Why the logger had to stop early, for its standard error; empty
    // while all is well.
    const std::string& failure() const { return failure_; }

private:
    // Records why the logger stops and closes the log early: rows held
    // back are already out of the ring, so they go to the file rather than
    // nowhere.
    void fail(std::string why);
    // Flushes and closes the open log file.
    void close_log();
    void close_log_with_held_rows();
    // True, after failing, when a ring file was cut short under the logger:
    // what was read from it since may be zeros, not rows.
    bool ring_lost();

    const ring_files& files_;
    ring_reader reader_;
    instance_watch instances_;
    row_order order_;
    bool path_taken_ = false;
    std::optional<platform::append_anchor> log_place_;
    std::optional<trace_log> log_file_;
    bool stop_requested_ = false;
    std::string failure_;
};

}  // namespace tracyard
