/*
 * Reads a file below a folder by opening the folder as an O_PATH descriptor and the file through
 * openat2 relative to it. The result is checked to be a regular file before it is read whole.
 */
#include "platform/filesystem/file_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd/fd_io.h"
#include "platform/fd/unique_fd.h"

namespace platform {

namespace {

int openat2_beneath(int folder_fd, const std::string& relative) {
    open_how how{};
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // RESOLVE_NO_MAGICLINKS also refuses links of the /proc/<pid>/fd kind, which point at open
    // files rather than paths.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // glibc 2.36 has no wrapper for openat2.
    return static_cast<int>(::syscall(SYS_openat2, folder_fd, relative.c_str(), &how, sizeof how));
}

}  // namespace

result<std::string> read_file_beneath(const std::string& folder, std::string_view relative) {
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    // "//a/b" becomes "a/b". An empty or all-slash request names the folder itself, which fails
    // with EISDIR below.
    const std::string name(relative.empty() ? std::string_view(".") : relative);

    unique_fd folder_fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd.valid())
        return last_error("open(" + folder + ")");
    unique_fd file(openat2_beneath(folder_fd.get(), name));
    if (!file.valid())
        return last_error("openat2(" + folder + "/" + name + ")");

    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return last_error("fstat(" + folder + "/" + name + ")");
    if (!S_ISREG(info.st_mode))
        return sys_error{"open(" + folder + "/" + name + ")", S_ISDIR(info.st_mode) ? EISDIR : EINVAL, {}};

    // The size from fstat is only a hint: a file that grows meanwhile is still read to its end.
    return read_to_end(file.get(), folder + "/" + name, static_cast<size_t>(info.st_size));
}

}  // namespace platform
