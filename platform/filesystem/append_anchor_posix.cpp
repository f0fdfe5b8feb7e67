#include "platform/filesystem/append_anchor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Final links followed in a row before the path counts as a loop.
constexpr int max_final_links = 8;

}  // namespace

result<append_anchor> append_anchor::locate(const std::string& path) {
    auto anchored = locate_in_folder(path, max_final_links);
    if (anchored.ok())
        anchored.value().path_ = path;
    return anchored;
}

result<append_anchor> append_anchor::locate_in_folder(const std::string& path, int links_left) {
    const auto slash = path.rfind('/');
    const std::string folder_path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return sys_error{"open(" + path + ")", EISDIR, {}};

    // Links on the way to the folder are the caller's own choice of path.
    unique_fd folder(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return last_error("open(" + folder_path + ")");
    struct stat folder_st {};
    if (::fstat(folder.get(), &folder_st) < 0)
        return last_error("fstat(" + folder_path + ")");
    const bool sticky = (folder_st.st_mode & S_ISVTX) != 0;

    struct stat st {};
    const bool final_link = ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    if (final_link && sticky)
        return sys_error{"open(" + path + ")", ELOOP, "a link in a shared folder is not followed"};
    if (final_link) {
        if (links_left == 0)
            return sys_error{"open(" + path + ")", ELOOP, {}};
        // Followed here, once; from now on the file it leads to is used,
        // also when the link itself changes. It may not exist yet.
        std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
        const ssize_t n = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) == target.size())
            return sys_error{"readlink(" + path + ")", n < 0 ? errno : ENAMETOOLONG, {}};
        target.resize(static_cast<std::size_t>(n));
        if (!target.starts_with('/'))
            target = folder_path + "/" + target;
        return locate_in_folder(target, links_left - 1);
    }
    return append_anchor(std::move(folder), name, path, sticky, folder_st.st_uid);
}

result<unique_fd> append_anchor::open() const {
    // O_NONBLOCK: a FIFO planted at the name must not hold the opener up
    // until it is refused below; it changes nothing for a regular file.
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    unique_fd file(::openat(folder_.get(), name_.c_str(), flags, 0666));
    if (!file.valid())
        return last_error("open(" + path_ + ")");
    struct stat st {};
    if (::fstat(file.get(), &st) < 0)
        return last_error("fstat(" + path_ + ")");
    if (!S_ISREG(st.st_mode))
        return sys_error{"open(" + path_ + ")", EINVAL, "not a regular file"};
    if (sticky_ && st.st_uid != ::geteuid() && st.st_uid != folder_owner_)
        return sys_error{"open(" + path_ + ")", EPERM, "another user's file in a shared folder"};
    if (sticky_ && st.st_nlink != 1)
        return sys_error{"open(" + path_ + ")", EPERM, "a file with other names in a shared folder"};
    return file;
}

}  // namespace platform
