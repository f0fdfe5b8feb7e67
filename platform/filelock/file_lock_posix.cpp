#include "platform/filelock/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
        const bool named_now = ::stat(path.c_str(), &named) == 0;
        if (!named_now && errno != ENOENT)
            return last_error("stat(" + path + ")");
        if (named_now && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
            return held_file_lock(std::move(fd), path);
        // Removed or replaced meanwhile: again, on what the name is now.
    }
}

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
    if (rc < 0)
        return errno == EWOULDBLOCK;
    ::flock(fd_.get(), LOCK_UN);
    return false;
}

}  // namespace platform
