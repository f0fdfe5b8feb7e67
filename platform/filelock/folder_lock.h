#pragma once

#include <chrono>
#include <string>

#include "platform/fd/unique_fd.h"
#include "platform/result/result.h"

namespace platform {

// An flock() on a folder, held for the life of this object: shared by any
// number of holders, or by one alone. The kernel drops it when the holder
// dies, however it dies.
//
//   auto alone = platform::folder_lock::alone_now(folder);  // EWOULDBLOCK when busy
//   if (alone.ok()) { ... nobody shares it ...; alone.value().share(limit); }
class folder_lock {
public:
    // Shares the lock, waiting while someone holds it alone, for `limit`
    // at most (ETIMEDOUT then).
    static result<folder_lock> shared(const std::string& folder, std::chrono::milliseconds limit);

    // Holds the lock alone, without waiting: EWOULDBLOCK while anybody
    // holds it, shared or alone.
    static result<folder_lock> alone_now(const std::string& folder);

    // Lets others share the lock held alone. Not in one step: another may
    // take it alone in between; this then waits as shared() does.
    result<void> share(std::chrono::milliseconds limit);

private:
    explicit folder_lock(unique_fd fd, std::string folder) : fd_(std::move(fd)), folder_(std::move(folder)) {}
    static result<unique_fd> open_folder(const std::string& folder);

    unique_fd fd_;
    std::string folder_;  // for messages
};

}  // namespace platform
