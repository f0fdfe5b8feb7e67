/*
 * Stamps a stored version with the effective user's login name and the current UTC time, to the
 * second.
 */
#include "suite/RepolinkManager/local_dms/version_stamp.h"

#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace local_dms {

std::string current_author() {
    const uid_t uid = ::geteuid();
    passwd entry{};
    passwd* found = nullptr;
    // An entry too large for this buffer makes the lookup fail, and then the numeric user id is
    // used instead.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

std::string utc_now() {
    return utc_text(::time(nullptr));
}

std::string utc_text(time_t when) {
    tm parts{};
    ::gmtime_r(&when, &parts);
    char text[32];
    const size_t length = ::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, length);
}

}  // namespace local_dms
