/*
 * Buffers log text as UTF-8, with each newline preceded by a carriage return, and writes it to the
 * appended file in batches of up to 64 KiB. open() queues the byte-order mark ahead of all text
 * only when the file is empty. flush() empties the buffer, and close() or the destructor write
 * whatever is left.
 */
#include "tracyard/logger/trace_log.h"

#include <sys/stat.h>

#include "platform/fd/fd_io.h"
#include "platform/text/utf.h"

namespace tracyard {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::size_t buffer_limit = 64 * 1024;

}  // namespace

platform::result<trace_log> trace_log::open(const platform::append_anchor& place) {
    auto file = place.open();
    if (!file.ok())
        return file.error();
    struct stat st {};
    if (::fstat(file.value().get(), &st) < 0)
        return platform::last_error("fstat(" + place.path() + ")");
    trace_log log(std::move(file.value()), place.path());
    if (st.st_size == 0)
        log.pending_ = byte_order_mark;
    return log;
}

trace_log::~trace_log() {
    if (file_.valid())
        (void)flush();
}

platform::result<void> trace_log::write(std::u16string_view text) {
    // Scanning starts at the old end, so a newline converted by an earlier call is not given a
    // second carriage return.
    const std::size_t from = pending_.size();
    platform::append_utf8(pending_, text);
    // After an insert at `at` the newline sits at at + 1, so the search resumes at at + 2; for
    // example "a\nb" becomes "a\r\nb".
    for (auto at = pending_.find('\n', from); at != std::string::npos; at = pending_.find('\n', at + 2))
        pending_.insert(at, 1, '\r');
    if (pending_.size() >= buffer_limit)
        return flush();
    return {};
}

platform::result<void> trace_log::flush() {
    auto written = platform::write_all(file_.get(), pending_, path_);
    pending_.clear();
    return written;
}

platform::result<void> trace_log::close() {
    auto flushed = flush();
    // A failed flush is reported ahead of a failed close.
    if (::close(file_.release()) != 0 && flushed.ok())
        return platform::last_error("close(" + path_ + ")");
    return flushed;
}

}  // namespace tracyard
