#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace platform {

// Reads from `fd` until its end. `name` names the file in the error
// ("read(<name>)"); `size_hint` is the expected size, to read in one go.
result<std::string> read_to_end(int fd, std::string_view name, std::size_t size_hint = 0);

// Reads from `fd` until its end, but never more than `limit` bytes: what
// holds more (a file that grew, a device without end) fails with EFBIG,
// having cost no more than `limit` + 1 bytes of memory.
result<std::string> read_at_most(int fd, std::string_view name, std::size_t limit);

// Writes all of `bytes` to `fd`, going on after short writes and signals.
result<void> write_all(int fd, std::string_view bytes, std::string_view name);

}  // namespace platform
