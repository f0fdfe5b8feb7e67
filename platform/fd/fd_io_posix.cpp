/*
 * Reads a descriptor to its end into a growing string and writes a buffer out whole. Reads and
 * writes interrupted by a signal are retried, and any other failure ends the call with an error
 * naming the call and the file.
 */
#include "platform/fd/fd_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

result<std::string> read_to_end(int fd, std::string_view name, std::size_t size_hint) {
    // A hint equal to the file's size, say 10, is filled by the first read. The buffer then grows
    // to 4106 so that a further read can report the end, and is cut back to 10.
    std::string content(size_hint, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(content.size() + 4096);  // a file may grow while it is read
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return last_error("read(" + std::string(name) + ")");
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return content;
}

result<std::string> read_at_most(int fd, std::string_view name, std::size_t limit) {
    std::string content;
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (content.size() > limit)
                return sys_error{"read(" + std::string(name) + ")", EFBIG,
                                 "more than " + std::to_string(limit) + " bytes"};
            // The buffer doubles from 4096 but is capped at limit + 1. For a limit of 10000 the
            // sizes go 4096, 8192, 10001, and filling that last byte makes the check above fail.
            content.resize(std::min(limit + 1, std::max<std::size_t>(2 * content.size(), 4096)));
        }
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return last_error("read(" + std::string(name) + ")");
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return content;
}

result<void> write_all(int fd, std::string_view bytes, std::string_view name) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return last_error("write(" + std::string(name) + ")");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace platform
