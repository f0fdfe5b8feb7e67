#include <fcntl.h>

#include "platform/fd/fd_io.h"
#include "platform/fd/unique_fd.h"
#include "platform/ini/ini_file.h"

namespace platform {

result<ini_file> ini_file::read(const std::string& path) {
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return last_error("open(" + path + ")");
    auto bytes = read_to_end(fd.get(), path);
    if (!bytes.ok())
        return bytes.error();
    return parse(bytes.value());
}

}  // namespace platform
