#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "suite/RepolinkManager/local_dms/store.h"

namespace local_dms {

struct check_report {
    int64_t versions = 0;                // catalogue rows looked at
    int64_t content_files = 0;           // content files hashed
    std::vector<std::string> leftovers;  // left by processes that died (harmless), one line each
    // Content files that no row uses, and their bytes: left by writers
    // that died, or placed by an upload that has not yet committed its row.
    int64_t unused_content_files = 0;
    int64_t unused_content_bytes = 0;
    std::vector<std::string> problems;  // one line each; empty: the store is sound
};

// Verifies a store: SQLite's check of the catalogue, every row usable
// (check_stored_version) with its content file present at the recorded
// size and hash, every content file's bytes matching its name, nothing
// else in the content folder. Counts the content files no row uses, lists
// the upload files in the content folder and the
// per-user cache folders that processes which died left behind (the next
// upload or copy removes them). Reads only. An error is returned only when
// the check itself cannot run.
store_result<check_report> check_store(const store& opened);

}  // namespace local_dms
