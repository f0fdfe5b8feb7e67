#pragma once

#include <ctime>
#include <string>

namespace local_dms {

// Who stores a version: the login name of the effective user (its number
// when the user database has no entry).
std::string current_author();

// When: the current UTC time as "2024-05-01T09:30:00Z".
std::string utc_now();

// The instant `when` in the same form.
std::string utc_text(time_t when);

}  // namespace local_dms
