#include "platform/folder/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace platform {

result<void> make_private_folder(const std::string& path) {
    int made = ::mkdir(path.c_str(), 0700);
    if (made < 0 && errno == ENOENT) {
        std::error_code ignored;  // the second mkdir reports what matters
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        made = ::mkdir(path.c_str(), 0700);
    }
    if (made < 0 && errno != EEXIST)
        return last_error("mkdir(" + path + ")");
    struct stat st {};
    if (::lstat(path.c_str(), &st) < 0)
        return last_error("lstat(" + path + ")");
    if (!S_ISDIR(st.st_mode))
        return sys_error{"lstat(" + path + ")", ENOTDIR, {}};
    if (st.st_uid != ::geteuid())
        return sys_error{"lstat(" + path + ")", EPERM, "owned by another user"};
    return {};
}

}  // namespace platform
