#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/filelock/file_lock.h"

namespace tracyard {

// The writer instances the logger knows of, each watched through its
// instance lock. The logger ends once none of them is alive.
class instance_watch {
public:
    explicit instance_watch(std::string folder) : folder_(std::move(folder)) {}

    // Starts watching `instance` unless it is watched already. A lock that
    // does not exist means the writer has gone: it is never watched.
    void add(std::uint32_t instance);

    // Forgets every instance whose lock nobody holds any more (a writer
    // that ended or was killed); true while any remains.
    bool any_alive();

private:
    std::string folder_;
    std::map<std::uint32_t, platform::file_lock_probe> instances_;
    std::optional<std::uint32_t> last_added_;  // rows mostly come from one writer
};

}  // namespace tracyard
