#pragma once

#include <cstdint>
#include <string>

#include "platform/result/result.h"

namespace platform {

// The absolute path of the running program's file, as the kernel knows it
// (/proc/self/exe): symbolic links, "." and ".." already resolved.
result<std::string> own_program_path();

// The folder that holds the running program's file: own_program_path()
// without its last "/" and name ("" for a program in "/").
result<std::string> own_program_folder();

// `path` with every symbolic link, "." and ".." resolved (realpath). An
// error when the path does not lead to an existing file or folder.
result<std::string> resolved_path(const std::string& path);

// Deletes the file at `path` (a link itself, not its target). Never removes
// a folder, even an empty one.
result<void> remove_file(const std::string& path);

// The bytes an unprivileged user may still write on the file system that
// holds `path` (statvfs).
result<uint64_t> free_bytes(const std::string& path);

}  // namespace platform
