/*
 * Holds flock() on a folder's own descriptor in shared or exclusive mode, polling every 5 ms
 * instead of blocking so that waits can end at a deadline. shared() opens the folder and hands the
 * still unlocked object to share(). share() also turns an exclusive hold into a shared one on the
 * same descriptor.
 */
#include "platform/filelock/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <cerrno>

namespace platform {
namespace {

// How often a waiter tries again: a lone holder keeps the lock briefly.
constexpr auto poll_interval = std::chrono::milliseconds(5);

// flock() without waiting; false with errno EWOULDBLOCK while it is taken.
bool try_lock(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace

result<unique_fd> folder_lock::open_folder(const std::string& folder) {
    unique_fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return last_error("open(" + folder + ")");
    return fd;
}

result<folder_lock> folder_lock::shared(const std::string& folder, std::chrono::milliseconds limit) {
    auto fd = open_folder(folder);
    if (!fd.ok())
        return fd.error();
    folder_lock lock(std::move(fd.value()), folder);
    if (auto shared = lock.share(limit); !shared.ok())
        return shared.error();
    return lock;
}

result<folder_lock> folder_lock::alone_now(const std::string& folder) {
    auto fd = open_folder(folder);
    if (!fd.ok())
        return fd.error();
    // On a busy folder try_lock leaves errno at EWOULDBLOCK, which is the error returned.
    if (!try_lock(fd.value().get(), LOCK_EX))
        return last_error("flock(" + folder + ")");
    return folder_lock(std::move(fd.value()), folder);
}

result<void> folder_lock::share(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!try_lock(fd_.get(), LOCK_SH)) {
        if (errno != EWOULDBLOCK)
            return last_error("flock(" + folder_ + ")");
        // The deadline is checked after a failed try, so a limit of zero gives one attempt and
        // then ETIMEDOUT.
        if (std::chrono::steady_clock::now() >= deadline)
            return sys_error{"flock(" + folder_ + ")", ETIMEDOUT, "another process holds it alone"};
        const timespec pause{0, std::chrono::nanoseconds(poll_interval).count()};
        ::nanosleep(&pause, nullptr);
    }
    return {};
}

}  // namespace platform
