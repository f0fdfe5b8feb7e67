#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "suite/RepolinkManager/local_dms/store.h"

namespace local_dms {

struct check_report {
    int64_t versions = 0;               // catalogue rows looked at
    int64_t content_files = 0;          // content files hashed
    int64_t unfinished = 0;             // temporary files of uploads that never finished (harmless)
    std::vector<std::string> problems;  // one line each; empty: the store is sound
};

// Verifies a store: SQLite's check of the catalogue, every version's
// content file present with the recorded size and hash, every content
// file's bytes matching its name, nothing else in the content folder.
// Reads only. An error is returned only when the check itself cannot run.
store_result<check_report> check_store(const store& opened);

}  // namespace local_dms
