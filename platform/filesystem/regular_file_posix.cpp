/*
 * Opens the path with flags that refuse a final symbolic link and never wait on a FIFO or device,
 * then checks the type through the descriptor it got, so the type tested is the file actually
 * opened.
 */
#include "platform/filesystem/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

result<unique_fd> open_regular_file(const std::string& path) {
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return last_error("open(" + path + ")");
    struct stat st {};
    if (::fstat(fd.get(), &st) < 0)
        return last_error("fstat(" + path + ")");
    if (!S_ISREG(st.st_mode))
        return sys_error{"open(" + path + ")", EINVAL, "not a regular file"};
    return fd;
}

}  // namespace platform
