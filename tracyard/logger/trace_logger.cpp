#include "tracyard/logger/trace_logger.h"

#include <new>

#include "platform/text/utf.h"
#include "tracyard/logger/notices.h"
#include "tracyard/ring/copy_data.h"

namespace tracyard {

std::int32_t trace_logger::on_copy_data(std::string_view packet) {
    if (!log_path_.empty())
        return 0;
    auto path = decode_copy_data(packet);
    if (!path)
        return 0;
    log_path_ = platform::to_utf8(*path);
    auto opened = trace_log::open(log_path_);
    if (!opened.ok()) {
        stop_requested_ = true;
        return 1;
    }
    log_file_.emplace(std::move(opened.value()));
    (void)log_file_->write(notices::started());
    return 1;
}

trace_logger::row_result trace_logger::handle_row() {
    if (!log_file_)
        return reader_.empty() ? row_result::empty : row_result::waiting;
    ring_row row;
    try {
        switch (reader_.peek(row)) {
        case ring_reader::status::empty:
            return row_result::empty;
        case ring_reader::status::unpublished:
            return row_result::waiting;
        case ring_reader::status::malformed:
            // Where the next row starts cannot be known: stop here, with
            // every row before it saved.
            close_log_with_held_rows();
            return row_result::failed;
        case ring_reader::status::ready:
            break;
        }
        instances_.add(row.instance);
        if (!order_.output(row.sequence, row.text, *log_file_).ok()) {
            close_log();
            return row_result::failed;
        }
    } catch (const std::bad_alloc&) {
        (void)log_file_->write(notices::no_memory());
        return row_result::failed;
    }
    reader_.consume();
    return row_result::consumed;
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
    const bool writers_left = instances_.any_alive();
    if (log_file_) {
        if (!writers_left && order_.flush_all(*log_file_).ok())
            (void)log_file_->write(notices::stopped());
        close_log();
    }
    if (!writers_left)
        return idle_result::no_writer_left;
    if (log_path_.empty())
        return idle_result::go_on;
    auto reopened = trace_log::open(log_path_);
    if (!reopened.ok())
        return idle_result::failed;
    log_file_.emplace(std::move(reopened.value()));
    return idle_result::go_on;
}

}  // namespace tracyard
