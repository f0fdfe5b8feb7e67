#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace platform {

// Reads from `fd` until its end. `name` names the file in the error
// ("read(<name>)"); `size_hint` is the expected size, to read in one go.
result<std::string> read_to_end(int fd, std::string_view name, std::size_t size_hint = 0);

// Writes all of `bytes` to `fd`, going on after short writes and signals.
result<void> write_all(int fd, std::string_view bytes, std::string_view name);

}  // namespace platform
