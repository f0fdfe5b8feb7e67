#pragma once

#include <cstddef>

// The fixed buffers of the scanner software's extension contract, in UTF-16
// characters including the terminating zero. Text that does not fit is
// refused, never cut: a cut path would name a different file.
inline constexpr std::size_t path_buffer_size = 260;     // every path: at most 259 characters
inline constexpr std::size_t command_buffer_size = 520;  // the application's command line

// The INI file is read only up to this size: a real list of scanned files
// takes a few kilobytes, and a file (or a link to a device) that holds
// more is refused before it can take the memory of the machine.
inline constexpr std::size_t max_ini_size = 4 * 1024 * 1024;
