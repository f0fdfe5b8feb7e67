#pragma once

// The store's content folder: one immutable file per distinct content,
// named by the lower-case hex SHA-256 of its bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "suite/RepolinkManager/local_dms/store_error.h"

namespace local_dms {

struct stored_content {
    std::string sha256;
    int64_t size = 0;
};

// Prefix of the files an upload writes before they get their content
// name, locked while their upload runs (abandoned_entries.h). One left
// unlocked means a process died mid-upload; it names no stored document,
// and the next upload removes it.
inline constexpr std::string_view upload_prefix = ".upload-";

// Copies the regular file `source` into `content_folder` (first removing
// files of uploads that died there): written to a
// temporary name, flushed to the disk, renamed to its SHA-256 name, and
// that rename flushed too. Only then may a catalogue row name it, so a
// crash never leaves a row without its content. `source` is only read.
store_result<stored_content> store_content(const std::string& content_folder, const std::string& source);

// Copies the content file `content_file` to the open file `target_fd`
// (`target_name` for messages), checking on the way that its bytes still
// have `expected`'s size and SHA-256 (corrupt otherwise). Content files
// are opened without following a link and without waiting, and must be
// regular files: anything else in their place is corrupt.
store_result<void> copy_verified(const std::string& content_file, const stored_content& expected, int target_fd,
                                 const std::string& target_name);

// The size and SHA-256 of the content file at `path`, opened as by
// copy_verified().
store_result<stored_content> hash_content_file(const std::string& path);

// True for a name made of 64 lower-case hex digits.
bool is_content_name(std::string_view name);

}  // namespace local_dms
