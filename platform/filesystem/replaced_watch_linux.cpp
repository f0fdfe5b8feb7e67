/*
 * Records the device and inode that the path names at open time, then has inotify watch its folder
 * for deletions and moves. replaced() empties the queued events without blocking, then compares a
 * fresh lstat of the path with the recorded identity.
 */
#include "platform/filesystem/replaced_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

result<replaced_watch> replaced_watch::open(const std::string& path) {
    struct stat now {};
    if (::lstat(path.c_str(), &now) < 0)
        return last_error("lstat(" + path + ")");
    // For "/run/a/sock" the folder is "/run/a/"; for "sock", find_last_of gives npos, npos + 1
    // wraps to 0 and the folder is empty, so "." is watched instead.
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    unique_fd fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!fd.valid())
        return last_error("inotify_init1");
    if (::inotify_add_watch(fd.get(), folder.empty() ? "." : folder.c_str(),
                            IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF) < 0)
        return last_error("inotify_add_watch(" + folder + ")");
    return replaced_watch(std::move(fd), path, now.st_dev, now.st_ino);
}

bool replaced_watch::replaced() {
    // Only whether something happened matters, not which events.
    char events[4096];
    while (::read(fd_.get(), events, sizeof events) > 0) {
    }
    struct stat now {};
    // A failed lstat, which is what happens once the name is gone, counts as replaced, and so do a
    // different device or inode.
    return ::lstat(path_.c_str(), &now) != 0 || now.st_dev != dev_ || now.st_ino != ino_;
}

}  // namespace platform
