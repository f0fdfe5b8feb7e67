/*
 * Takes and watches exclusive flock() locks on named files: for one owner that removes its file on
 * leaving (held_file_lock), for observers of that owner (file_lock_probe), and as plain waiting or
 * non-waiting locks on open descriptors. acquire and the destructor work as a pair. The owner
 * unlinks the name while still locked, and a newcomer checks after locking that its descriptor is
 * still the file the name leads to.
 */
#include "platform/filelock/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace platform {

result<held_file_lock> held_file_lock::acquire(const std::string& path) {
    for (;;) {
        unique_fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid())
            return last_error("open(" + path + ")");
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) < 0)
            return last_error("flock(" + path + ")");
        // The holder before us removes the file before it lets go: a lock
        // taken on that removed file would make a second holder beside
        // whoever creates the name anew. Ours only counts on the file the
        // name still stands for.
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd.get(), &locked) < 0)
            return last_error("fstat(" + path + ")");
        // A stat failing with ENOENT means the name was removed after our open. That case, like a
        // different device or inode, sends the loop back to open the name again.
        const bool named_now = ::stat(path.c_str(), &named) == 0;
        if (!named_now && errno != ENOENT)
            return last_error("stat(" + path + ")");
        if (named_now && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
            return held_file_lock(std::move(fd), path);
        // Removed or replaced meanwhile: again, on what the name is now.
    }
}

// A moved-from object holds -1 and so leaves the file alone. Only the holder unlinks, and it does
// so before its descriptor closes and the lock goes with it.
held_file_lock::~held_file_lock() {
    if (fd_.valid())
        ::unlink(path_.c_str());
}

result<file_lock_probe> file_lock_probe::open(const std::string& path) {
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        return last_error("open(" + path + ")");
    return file_lock_probe(std::move(fd));
}

bool file_lock_probe::held_by_other() const {
    int rc;
    do {
        rc = ::flock(fd_.get(), LOCK_EX | LOCK_NB);
    } while (rc < 0 && errno == EINTR);
    // A failure other than EWOULDBLOCK reports false, the same as a free lock.
    if (rc < 0)
        return errno == EWOULDBLOCK;
    ::flock(fd_.get(), LOCK_UN);
    return false;
}

result<unique_fd> wait_for_file_lock(const std::string& path, std::chrono::milliseconds limit) {
    using namespace std::chrono_literals;
    unique_fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        return last_error("open(" + path + ")");
    const auto until = std::chrono::steady_clock::now() + limit;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) < 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return last_error("flock(" + path + ")");
        // The clock is checked only after a failed try, so a limit of zero still makes one
        // attempt. Tries repeat every 5 ms.
        if (std::chrono::steady_clock::now() > until)
            return sys_error{"flock(" + path + ")", ETIMEDOUT, {}};
        std::this_thread::sleep_for(5ms);
    }
    return fd;
}

bool try_lock_exclusive(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

result<void> lock_exclusive(int fd, const std::string& name) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return last_error("flock(" + name + ")");
    return {};
}

}  // namespace platform
