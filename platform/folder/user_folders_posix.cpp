/*
 * Picks the folder in three steps: the environment variable, then $HOME, then the password entry
 * of the effective user. Each is used only when it is an absolute path.
 */
#include "platform/folder/user_folders.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace platform {

std::string xdg_base_folder(const char* variable, const char* under_home) {
    const char* xdg = ::getenv(variable);
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = ::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/" + under_home;
    passwd entry{};
    passwd* found = nullptr;
    // The buffer is fixed at 16 KiB; an entry needing more makes getpwuid_r fail (ERANGE), and ""
    // is returned.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return std::string(found->pw_dir) + "/" + under_home;
    return {};
}

}  // namespace platform
