#pragma once

#include <string>
#include <string_view>

#include "platform/fd/unique_fd.h"
#include "platform/filesystem/append_anchor.h"
#include "platform/result/result.h"

namespace tracyard {

// The log file in the form Windows' text mode "at, ccs=UTF-8" gives it:
// opened for appending, UTF-16 text written as UTF-8 with every "\n" as
// "\r\n", and a byte-order mark when the file is new or empty.
class trace_log {
public:
    // Opens the file that `place` anchors (see append_anchor: a regular
    // file, never reached through a link planted in a shared folder).
    static platform::result<trace_log> open(const platform::append_anchor& place);

    trace_log(trace_log&&) noexcept = default;
    trace_log& operator=(trace_log&&) = delete;
    // Writes what is still buffered: a logger told to quit keeps every row
    // it has taken from the ring.
    ~trace_log();

    // Buffers the text; it reaches the file when the buffer fills or on close().
    platform::result<void> write(std::u16string_view text);

    // Writes what is buffered and closes the file.
    platform::result<void> close();

private:
    trace_log(platform::unique_fd file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
    platform::result<void> flush();

    platform::unique_fd file_;
    std::string path_;
    std::string pending_;  // UTF-8 not yet written
};

}  // namespace tracyard
