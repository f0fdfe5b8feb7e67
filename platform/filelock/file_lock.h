#pragma once

#include <chrono>
#include <string>

#include "platform/fd/unique_fd.h"
#include "platform/result/result.h"

namespace platform {

// An exclusive flock() on a named file, held for the life of this object.
// The kernel drops it when the holder dies, however it dies, so a lock
// that nobody holds means its owner has gone.
class held_file_lock {
public:
    // Creates the file (mode 0600) when missing and takes the lock without
    // waiting; fails with EWOULDBLOCK when someone else holds it.
    static result<held_file_lock> acquire(const std::string& path);

    held_file_lock(held_file_lock&&) noexcept = default;
    held_file_lock& operator=(held_file_lock&&) noexcept = default;
    // Removes the file while still holding the lock, so that nobody who
    // opens the name afterwards can mistake it for a live owner's.
    ~held_file_lock();

private:
    held_file_lock(unique_fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

    unique_fd fd_;
    std::string path_;
};

// Watches someone else's lock file without owning it.
class file_lock_probe {
public:
    // Opens the file read-only; ENOENT means its owner has already gone.
    static result<file_lock_probe> open(const std::string& path);

    // True while another descriptor holds the lock. The test takes the lock
    // when it is free and drops it at once: a flock held here would block
    // this process's own later tests on other descriptors of the file.
    bool held_by_other() const;

private:
    explicit file_lock_probe(unique_fd fd) : fd_(std::move(fd)) {}

    unique_fd fd_;
};

// Opens the lock file `path` (created with mode 0600 when missing, never
// through a link) and waits until this process holds its exclusive flock()
// or `limit` has passed (ETIMEDOUT). The lock ends when the descriptor
// closes; the file stays, since removing it could give two holders, one on
// the removed file and one on its successor.
result<unique_fd> wait_for_file_lock(const std::string& path, std::chrono::milliseconds limit);

// The exclusive flock() on the open file `fd`, taken without waiting: false
// when another descriptor holds it.
bool try_lock_exclusive(int fd);

// The same, waiting as long as another holds it; `name` is for the error.
result<void> lock_exclusive(int fd, const std::string& name);

}  // namespace platform
