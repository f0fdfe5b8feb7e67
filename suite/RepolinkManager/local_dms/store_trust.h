#pragma once

// Which stores may be opened at all. A link from any web page names the
// store to open, so a store that another user could have filled or may
// change under us (its catalogue rows, its content files) is refused.

#include <string>

#include "suite/RepolinkManager/local_dms/store_error.h"

namespace local_dms {

// Passes the store in `folder` (an absolute path) when the folder,
// catalogue.db and content/ each belong to this user or to root and are
// not writable by others (group write is allowed: team stores), or when
// the folder's absolute path is listed in the REG_MULTI_SZ "TrustedStores"
// under Software\Zentrik\PDF\V1 (the machine's value, else the user's;
// links resolved on both sides). Otherwise access_denied, saying what is
// wrong and what to do. Parts that do not exist yet raise no doubt.
store_result<void> check_store_trust(const std::string& folder);

}  // namespace local_dms
