/*
 * Writes rows to the log in ascending sequence order. output writes the next expected row at once
 * and holds later rows in pending_rows_, keyed by sequence. Earlier or repeated rows are written
 * at once between two delayed notices. flush drains held rows from the front: in_order only while
 * they follow last_written_, and all of them with a missing notice before each gap. last_written_
 * starts at 0, so 1 is the first row expected.
 */
#include "tracyard/logger/row_order.h"

#include "tracyard/logger/notices.h"

namespace tracyard {
namespace {

// The gap at which held rows are given up waiting for: the bound on memory.
constexpr std::size_t max_pending_rows = 100;

}  // namespace

platform::result<void> row_order::output(std::int32_t sequence, std::u16string_view text, trace_log& log) {
    if (sequence > last_written_ + 1) {
        pending_rows_.try_emplace(sequence, text);  // a number already held keeps its first text
        if (pending_rows_.size() < max_pending_rows)
            return {};
        // With 100 rows held, the gap before the lowest is given up: if last_written_ is 5 and the
        // lowest held is 9, "Missing rows: 3" is written, then 9 and the run after it are flushed.
        const std::int32_t first = pending_rows_.begin()->first;
        if (auto written = log.write(notices::missing(first - last_written_ - 1)); !written.ok())
            return written;
        last_written_ = first - 1;
        return flush(flush_mode::in_order, log);
    }
    if (sequence <= last_written_) {
        // How far behind the row is, e.g. sequence 4 after 6 gives 3; last_written_ is left
        // unchanged.
        const std::int64_t delay = last_written_ - sequence + 1;
        for (const std::u16string& line :
             {notices::delayed_before(delay), std::u16string(text), notices::delayed_after(delay)}) {
            if (auto written = log.write(line); !written.ok())
                return written;
        }
    } else {
        if (auto written = log.write(text); !written.ok())
            return written;
        last_written_ = sequence;
    }
    return flush(flush_mode::in_order, log);
}

platform::result<void> row_order::flush_all(trace_log& log) {
    return flush(flush_mode::all, log);
}

platform::result<void> row_order::flush(flush_mode mode, trace_log& log) {
    while (!pending_rows_.empty()) {
        const auto first = pending_rows_.begin();
        if (mode == flush_mode::in_order && first->first != last_written_ + 1)
            break;
        if (first->first > last_written_ + 1) {
            if (auto written = log.write(notices::missing(first->first - last_written_ - 1)); !written.ok())
                return written;
        }
        last_written_ = first->first;
        if (auto written = log.write(first->second); !written.ok())
            return written;
        pending_rows_.erase(first);
    }
    return {};
}

}  // namespace tracyard
