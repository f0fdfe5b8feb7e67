#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd/unique_fd.h"
#include "platform/ini/ini_file.h"

namespace platform {

result<ini_file> ini_file::read(const std::string& path) {
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return last_error("open(" + path + ")");
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return last_error("read(" + path + ")");
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return parse(bytes);
}

}  // namespace platform
