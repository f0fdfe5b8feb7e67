#pragma once

#include <chrono>
#include <string>

#include "platform/fd/unique_fd.h"
#include "platform/result/result.h"

namespace platform {

// One of `count` slots shared by every process of the user, held while
// this object lives: at most `count` holders at once. Each slot is an
// flock() on the file "<prefix><n>" (n = 0 .. count-1), which the kernel
// drops when its holder dies, however it dies. The files stay; they are
// empty.
//
//   auto turn = platform::held_slot::wait_for(temp + "conversion-slot-", 4);
//   if (!turn.ok()) return turn.error();
//   ... at most four of these run at once ...
class held_slot {
public:
    // Takes a free slot, waiting as long as none is. Waiters queue on the
    // lock "<prefix>queue": only the first of them looks for a free slot,
    // every `poll`, so they are served roughly in the order they came.
    static result<held_slot> wait_for(const std::string& prefix, unsigned count,
                                      std::chrono::milliseconds poll = std::chrono::milliseconds(100));

    // Which slot is held, 0 .. count-1.
    unsigned index() const { return index_; }

private:
    held_slot(unique_fd fd, unsigned index) : fd_(std::move(fd)), index_(index) {}

    unique_fd fd_;
    unsigned index_ = 0;
};

}  // namespace platform
