#pragma once

// Read-only copies of stored documents for programs that need a file: each
// in a folder of its own under ${XDG_CACHE_HOME:-~/.cache}/zentrik/dms/,
// named name.extension, mode 0444.

#include <string>

#include "suite/RepolinkManager/local_dms/store.h"

namespace local_dms {

// Copies the content of `version` into a new folder of the cache and
// returns the copy's path. Nothing is left behind when this fails.
store_result<std::string> make_cache_copy(const store& opened, const document_version& version);

// Removes a copy made by make_cache_copy, and its folder.
store_result<void> remove_cache_copy(const std::string& path);

}  // namespace local_dms
