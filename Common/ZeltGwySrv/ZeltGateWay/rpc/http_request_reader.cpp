#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_request_reader.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>

using platform::result;

namespace {

constexpr size_t buffer_size = 16 << 10;
// How long a refused client may go on sending before the connection is
// closed on it anyway.
constexpr std::chrono::seconds lingering_time{2};

// The size of a chunk-size line ("1a;name=value"), or nothing when the
// line holds no hexadecimal number; UINT64_MAX when it is too large.
std::optional<uint64_t> chunk_size(std::string_view line) {
    line = line.substr(0, line.find(';'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    uint64_t size = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
    if (line.empty() || end != line.data() + line.size())
        return std::nullopt;
    return error == std::errc::result_out_of_range ? UINT64_MAX : size;
}

}  // namespace

http_request_reader::http_request_reader(int socket, const http_limits& limits)
    : socket_(socket), limits_(limits), deadline_(clock::now() + limits.head_timeout) {}

http_request_reader::~http_request_reader() = default;

result<void, read_failure> http_request_reader::begin_request() {
    if (first_request_) {
        // The first head's clock runs from the connection's start.
        first_request_ = false;
    } else {
        if (buffered() == 0) {
            deadline_ = clock::now() + limits_.idle_timeout;
            if (auto filled = fill(); !filled.ok())
                return filled;
        }
        deadline_ = clock::now() + limits_.head_timeout;
    }
    head_left_ = limits_.max_head_bytes;
    return {};
}

result<std::string_view, read_failure> http_request_reader::head_line() {
    return line(head_left_, read_failure::head_too_large);
}

result<void, read_failure> http_request_reader::read_body(uint64_t length, std::string& body) {
    if (length > limits_.max_body_bytes)
        return read_failure::body_too_large;
    deadline_ = clock::now() + limits_.head_timeout;
    while (length > 0) {
        if (auto read = body_bytes(length, body); !read.ok())
            return read;
    }
    return {};
}

result<void, read_failure> http_request_reader::read_chunked_body(std::string& body) {
    deadline_ = clock::now() + limits_.head_timeout;
    // Everything of the body counts: sizes, data, line ends, trailer.
    size_t left = limits_.max_body_bytes;
    for (;;) {
        const auto size_line = line(left, read_failure::body_too_large);
        if (!size_line.ok())
            return size_line.error();
        const auto size = chunk_size(size_line.value());
        if (!size)
            return read_failure::malformed;
        if (*size == 0)
            break;
        if (*size > left)
            return read_failure::body_too_large;
        left -= *size;
        for (uint64_t wanted = *size; wanted > 0;) {
            if (auto read = body_bytes(wanted, body); !read.ok())
                return read;
        }
        const auto line_end = line(left, read_failure::body_too_large);
        if (!line_end.ok())
            return line_end.error();
        if (!line_end.value().empty())
            return read_failure::malformed;
    }
    for (;;) {  // the trailer, up to its empty line
        const auto trailer = line(left, read_failure::body_too_large);
        if (!trailer.ok())
            return trailer.error();
        if (trailer.value().empty())
            return {};
    }
}

void http_request_reader::drain() {
    // The answer is complete: say so, then take what the client still sends.
    ::shutdown(socket_, SHUT_WR);
    start_ = end_ = 0;
    deadline_ = clock::now() + std::min<clock::duration>(lingering_time, limits_.head_timeout);
    while (fill().ok())
        start_ = end_ = 0;
}

result<std::string_view, read_failure> http_request_reader::line(size_t& budget, read_failure too_long) {
    for (size_t scanned = 0;;) {
        const std::string_view unread(buffer_.get() + start_, buffered());
        const size_t end = unread.find("\r\n", scanned);
        if (end != std::string_view::npos) {
            if (end > limits_.max_line_bytes || end + 2 > budget)
                return too_long;
            budget -= end + 2;
            start_ += end + 2;
            return unread.substr(0, end);
        }
        // A CR at the end may still get its LF.
        if (unread.size() > limits_.max_line_bytes + 1 || unread.size() >= budget)
            return too_long;
        scanned = unread.empty() ? 0 : unread.size() - 1;
        if (auto filled = fill(); !filled.ok())
            return filled.error();
    }
}

result<void, read_failure> http_request_reader::body_bytes(uint64_t& count, std::string& body) {
    if (buffered() == 0) {
        if (auto filled = fill(); !filled.ok())
            return filled;
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(count, buffered()));
    body.append(buffer_.get() + start_, take);
    start_ += take;
    count -= take;
    return {};
}

result<void, read_failure> http_request_reader::fill() {
    if (!buffer_) {
        capacity_ = std::max(buffer_size, limits_.max_line_bytes + 2);
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    if (start_ == end_) {
        start_ = end_ = 0;
    } else if (start_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + start_, buffered());
        end_ -= start_;
        start_ = 0;
    }
    for (;;) {
        const auto now = clock::now();
        if (now >= deadline_)
            return read_failure::timed_out;
        // One wait up to the deadline, however many reads the bytes take:
        // a client that trickles them in gains nothing.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now).count();
        pollfd socket{socket_, POLLIN, 0};
        const int ready = ::poll(&socket, 1, static_cast<int>(std::min<long long>(wait, INT_MAX)));
        if (ready < 0 && errno != EINTR)
            return read_failure::closed;
        if (ready <= 0)
            continue;
        const ssize_t got = ::recv(socket_, buffer_.get() + end_, capacity_ - end_, MSG_DONTWAIT);
        if (got > 0) {
            end_ += static_cast<size_t>(got);
            return {};
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return read_failure::closed;  // the end of the stream, a reset or a stop's shutdown
    }
}
