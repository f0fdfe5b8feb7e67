/*
 * Thin wrappers over POSIX calls for the program's own path, path resolution, file removal and
 * free space. Each turns a failure into an error that names the call and the path.
 */
#include "platform/filesystem/filesystem.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <memory>

namespace platform {

result<std::string> own_program_path() {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0)
        return last_error("readlink(/proc/self/exe)");
    // readlink does not say whether it cut the text; a full buffer may have.
    if (static_cast<std::size_t>(n) == path.size())
        return sys_error{"readlink(/proc/self/exe)", ENAMETOOLONG, {}};
    path.resize(static_cast<std::size_t>(n));
    return path;
}

result<std::string> own_program_folder() {
    auto path = own_program_path();
    if (!path.ok())
        return path.error();
    // The kernel's path is absolute, so a '/' is found. "/usr/bin/tool" gives "/usr/bin", and
    // "/tool" gives "".
    return path.value().substr(0, path.value().rfind('/'));
}

result<std::string> resolved_path(const std::string& path) {
    // realpath with a null buffer allocates the result, which the unique_ptr releases with free().
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    if (!resolved)
        return last_error("realpath(" + path + ")");
    return std::string(resolved.get());
}

result<void> remove_file(const std::string& path) {
    if (::unlink(path.c_str()) < 0)
        return last_error("unlink(" + path + ")");
    return {};
}

result<uint64_t> free_bytes(const std::string& path) {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) < 0)
        return last_error("statvfs(" + path + ")");
    // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
    // 4096000.
    return uint64_t{fs.f_bavail} * fs.f_frsize;
}

}  // namespace platform
