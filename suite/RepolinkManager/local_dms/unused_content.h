#pragma once

// Content files that no catalogue row uses: what a writer leaves when it
// dies between placing its content and recording it. An upload shares a
// lock on the content folder from before it places its content until its
// row is committed, so whoever holds that lock alone knows that no upload
// is under way: every content file without a row is then left over.

#include <chrono>
#include <string>

#include "platform/filelock/folder_lock.h"
#include "suite/RepolinkManager/local_dms/catalogue.h"
#include "suite/RepolinkManager/local_dms/store_error.h"

namespace local_dms {

// How long a content file that no row uses stays before an upload removes
// it: what a person restores into content/ by hand gets time to get its row.
inline constexpr std::chrono::hours unused_content_age{1};

// The lock an upload holds from before it places its content until its row
// is committed. When nobody else holds it, it is first taken alone to
// remove the content files no row uses that are older than
// unused_content_age; what cannot go now is tried again next time.
store_result<platform::folder_lock> hold_content_for_upload(const std::string& content_folder,
                                                            const catalogue& records);

}  // namespace local_dms
