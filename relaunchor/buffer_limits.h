#pragma once

#include <cstddef>

// The fixed buffers of the scanner software's extension contract, in UTF-16
// characters including the terminating zero. Text that does not fit is
// refused, never cut: a cut path would name a different file.
inline constexpr std::size_t path_buffer_size = 260;     // every path: at most 259 characters
inline constexpr std::size_t command_buffer_size = 520;  // the application's command line
