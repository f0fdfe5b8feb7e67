#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fd/fd_io.h"
#include "platform/fd/unique_fd.h"
#include "platform/ini/ini_file.h"

namespace platform {

result<ini_file> ini_file::read(const std::string& path, std::size_t max_size) {
    // O_NONBLOCK: a FIFO at the path must not hold the reader up before it
    // is refused; it changes nothing for a regular file.
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid())
        return last_error("open(" + path + ")");
    struct stat st {};
    if (::fstat(fd.get(), &st) < 0)
        return last_error("fstat(" + path + ")");
    if (S_ISDIR(st.st_mode))
        return sys_error{"open(" + path + ")", EISDIR, {}};
    if (!S_ISREG(st.st_mode))
        return sys_error{"open(" + path + ")", EINVAL, "not a regular file"};
    if (static_cast<std::uintmax_t>(st.st_size) > max_size)
        return sys_error{"read(" + path + ")", EFBIG, "more than " + std::to_string(max_size) + " bytes"};
    // The file may still grow while it is read.
    auto bytes = read_at_most(fd.get(), path, max_size);
    if (!bytes.ok())
        return bytes.error();
    return parse(bytes.value());
}

}  // namespace platform
