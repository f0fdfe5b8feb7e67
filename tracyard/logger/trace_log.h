#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace tracyard {

// The log file in the form Windows' text mode "at, ccs=UTF-8" gives it:
// opened for appending, UTF-16 text written as UTF-8 with every "\n" as
// "\r\n", and a byte-order mark when the file is new or empty.
class trace_log {
public:
    static platform::result<trace_log> open(const std::string& path);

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
    struct closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    trace_log(std::unique_ptr<std::FILE, closer> file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}
    platform::result<void> flush();

    std::unique_ptr<std::FILE, closer> file_;
    std::string path_;
    std::string pending_;  // UTF-8 not yet written
};

}  // namespace tracyard
