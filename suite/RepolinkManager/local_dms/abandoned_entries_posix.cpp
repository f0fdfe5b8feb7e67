#include "suite/RepolinkManager/local_dms/abandoned_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/fd/unique_fd.h"
#include "platform/filelock/file_lock.h"

namespace local_dms {
namespace {

using platform::unique_fd;

struct dir_closer {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using dir_stream = std::unique_ptr<DIR, dir_closer>;

// The names in `folder_fd`, read through a descriptor of its own, so the
// caller's descriptor keeps its position and stays open.
std::vector<std::string> names_in(int folder_fd, std::string_view prefix) {
    std::vector<std::string> names;
    unique_fd copy(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid())
        return names;
    dir_stream dir(::fdopendir(copy.get()));
    if (!dir)
        return names;
    (void)copy.release();  // closedir closes it now
    ::rewinddir(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(prefix))
            names.emplace_back(name);
    }
    return names;
}

// The entry `name` opened without following a link or waiting on a FIFO
// and locked, when nobody else holds it.
unique_fd lock_if_abandoned(int folder_fd, const std::string& name) {
    unique_fd fd(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid() || !platform::try_lock_exclusive(fd.get()))
        return {};
    return fd;
}

bool same_entry(int folder_fd, const std::string& name, int fd, struct stat& st) {
    struct stat named {};
    return ::fstat(fd, &st) == 0 && ::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == st.st_dev && named.st_ino == st.st_ino;
}

// Empties a folder of files; one holding a folder is left for a person.
bool remove_files_in(int folder_fd) {
    bool all = true;
    for (const std::string& name : names_in(folder_fd, "")) {
        if (name == "." || name == "..")
            continue;
        if (::unlinkat(folder_fd, name.c_str(), 0) != 0)
            all = false;
    }
    return all;
}

}  // namespace

store_result<bool> hold_new_entry(int fd, const std::string& name) {
    const auto locked = platform::lock_exclusive(fd, name);
    if (!locked.ok())
        return from_sys(locked.error());
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return from_sys(platform::last_error("fstat(" + name + ")"));
    // A sweeper that found it before the lock was taken has removed it.
    return st.st_nlink > 0;
}

std::vector<std::string> abandoned_entries(int folder_fd, std::string_view prefix) {
    std::vector<std::string> abandoned;
    for (const std::string& name : names_in(folder_fd, prefix)) {
        if (lock_if_abandoned(folder_fd, name).valid())
            abandoned.push_back(name);  // the lock goes with the descriptor at once
    }
    return abandoned;
}

void remove_abandoned_entries(int folder_fd, std::string_view prefix) {
    for (const std::string& name : names_in(folder_fd, prefix)) {
        const unique_fd locked = lock_if_abandoned(folder_fd, name);
        struct stat st {};
        if (!locked.valid() || !same_entry(folder_fd, name, locked.get(), st))
            continue;
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(folder_fd, name.c_str(), 0);
            continue;
        }
        // Read-only descriptors reach the files inside: unlinkat needs write
        // permission on the folder, not an open mode.
        if (remove_files_in(locked.get()))
            ::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace local_dms
