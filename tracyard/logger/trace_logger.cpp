/*
 * Turns the ring's rows into log lines. The first decodable copy-data packet sets the log path and
 * opens the file. handle_row() then moves one row at a time from ring_reader through row_order
 * into the trace_log. Rows are taken only while log_file_ is open. In idle time the log is closed,
 * then reopened while any writer remains alive. fail() records failure_ and writes the held-back
 * rows before closing.
 */
#include "tracyard/logger/trace_logger.h"

#include <new>

#include "platform/text/utf.h"
#include "tracyard/logger/notices.h"
#include "tracyard/ring/copy_data.h"

namespace tracyard {

std::int32_t trace_logger::on_copy_data(std::string_view packet) {
    if (path_taken_)
        return 0;
    auto path = decode_copy_data(packet);
    if (!path)
        return 0;
    // Set before the open, so a path whose file will not open still answers 1 and no later packet
    // can replace it; an undecodable packet returns earlier and leaves the slot free.
    path_taken_ = true;
    auto place = platform::append_anchor::locate(platform::to_utf8(*path));
    auto opened = place.ok() ? trace_log::open(place.value()) : platform::result<trace_log>(place.error());
    if (!opened.ok()) {
        failure_ = opened.error().text();
        stop_requested_ = true;
        return 1;
    }
    // Kept so that idle() can reopen the same file after each close.
    log_place_.emplace(std::move(place.value()));
    log_file_.emplace(std::move(opened.value()));
    (void)log_file_->write(notices::started());
    return 1;
}

trace_logger::row_result trace_logger::handle_row() {
    if (!log_file_) {
        const bool empty = reader_.empty();
        if (ring_lost())
            return row_result::failed;
        return empty ? row_result::empty : row_result::waiting;
    }
    ring_row row;
    try {
        const ring_reader::status found = reader_.peek(row);
        // Checked after peek(), so nothing read from a file cut short is trusted.
        if (ring_lost())
            return row_result::failed;
        switch (found) {
            case ring_reader::status::empty:
                return row_result::empty;
            case ring_reader::status::unpublished:
                return row_result::waiting;
            case ring_reader::status::malformed:
                // Where the next row starts cannot be known: stop here, with
                // every row before it saved.
                fail("a row or offset in the ring that no writer could have made");
                return row_result::failed;
            case ring_reader::status::ready:
                break;
        }
        instances_.add(row.instance);
        if (auto written = order_.output(row.sequence, row.text, *log_file_); !written.ok()) {
            failure_ = written.error().text();
            // Closes without writing the held rows, unlike fail().
            close_log();
            return row_result::failed;
        }
    } catch (const std::bad_alloc&) {
        // The row is not consumed, so it stays in the ring.
        failure_ = "not enough memory for a row";
        (void)log_file_->write(notices::no_memory());
        return row_result::failed;
    }
    reader_.consume();
    return row_result::consumed;
}

bool trace_logger::ring_lost() {
    if (!files_.lost())
        return false;
    fail("the ring's files were cut short under the logger");
    return true;
}

void trace_logger::fail(std::string why) {
    failure_ = std::move(why);
    if (log_file_)
        close_log_with_held_rows();
}

void trace_logger::close_log() {
    (void)log_file_->close();
    log_file_.reset();
}

void trace_logger::close_log_with_held_rows() {
    (void)order_.flush_all(*log_file_);
    close_log();
}

void trace_logger::quit() {
    if (log_file_)
        close_log_with_held_rows();
}

trace_logger::idle_result trace_logger::idle() {
    if (ring_lost())
        return idle_result::failed;
    const bool writers_left = instances_.any_alive();
    // The ring was empty a moment ago, but a writer may have published its
    // last rows since and then ended: they are taken before the end.
    if (!writers_left && log_file_ && reader_.published())
        return idle_result::go_on;
    if (log_file_) {
        // The stopped notice is written only when no writer is left and every held row went out.
        if (!writers_left && order_.flush_all(*log_file_).ok())
            (void)log_file_->write(notices::stopped());
        // Every idle pass with a log open closes it, so what was buffered reaches the file; it is
        // reopened below while writers remain.
        close_log();
    }
    if (!writers_left)
        return idle_result::no_writer_left;
    // No path has arrived yet, so there is nothing to reopen.
    if (!log_place_)
        return idle_result::go_on;
    auto reopened = trace_log::open(*log_place_);
    if (!reopened.ok()) {
        failure_ = reopened.error().text();
        return idle_result::failed;
    }
    log_file_.emplace(std::move(reopened.value()));
    return idle_result::go_on;
}

}  // namespace tracyard
