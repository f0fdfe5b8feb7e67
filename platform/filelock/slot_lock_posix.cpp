/*
 * Hands out one of a fixed number of per-user slots by exclusive flock() on numbered files.
 * wait_for first blocks on the queue file's lock, then, holding it, tries each slot in ascending
 * order without waiting, sleeping `poll` between rounds. The queue lock is dropped when the
 * function returns, by any path.
 */
#include "platform/filelock/slot_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

namespace platform {
namespace {

result<unique_fd> open_lock_file(const std::string& path) {
    unique_fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        return last_error("open(" + path + ")");
    return fd;
}

// flock() that waits (LOCK_EX) or not (LOCK_EX | LOCK_NB); false only when
// it would have to wait.
result<bool> lock(int fd, int operation, const std::string& path) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0)
        return true;
    if (errno == EWOULDBLOCK)
        return false;
    return last_error("flock(" + path + ")");
}

}  // namespace

result<held_slot> held_slot::wait_for(const std::string& prefix, unsigned count, std::chrono::milliseconds poll) {
    // Zero slots could never be free, so a count of zero is refused with EINVAL.
    if (count == 0)
        return sys_error{"held_slot::wait_for(" + prefix + ")", EINVAL, {}};
    const std::string queue_path = prefix + "queue";
    auto queue = open_lock_file(queue_path);
    if (!queue.ok())
        return queue.error();
    // Held until a slot is ours; the lock goes with the descriptor.
    if (auto first = lock(queue.value().get(), LOCK_EX, queue_path); !first.ok())
        return first.error();
    for (;;) {
        for (unsigned n = 0; n < count; ++n) {
            // Slot files are opened anew each round, and a busy slot's descriptor closes at the
            // end of its iteration. With count 4 and slots 0 and 1 taken, slot 2 is returned.
            const std::string path = prefix + std::to_string(n);
            auto slot = open_lock_file(path);
            if (!slot.ok())
                return slot.error();
            auto free = lock(slot.value().get(), LOCK_EX | LOCK_NB, path);
            if (!free.ok())
                return free.error();
            if (free.value())
                return held_slot(std::move(slot.value()), n);
        }
        std::this_thread::sleep_for(poll);
    }
}

}  // namespace platform
