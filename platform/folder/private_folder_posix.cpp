#include "platform/folder/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/fd/unique_fd.h"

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
    // Checked and tightened through one descriptor, so a link swapped in
    // after the check can never receive the chmod.
    unique_fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return last_error("open(" + path + ")");  // ELOOP for a link, ENOTDIR for a file
    struct stat st {};
    if (::fstat(folder.get(), &st) < 0)
        return last_error("fstat(" + path + ")");
    if (st.st_uid != ::geteuid())
        return sys_error{"fstat(" + path + ")", EPERM, "owned by another user"};
    // The umask may have taken bits from mkdir's 0700 (leaving us unable to
    // write), or an older folder of ours may be open to others.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) < 0)
        return last_error("fchmod(" + path + ")");
    return {};
}

}  // namespace platform
