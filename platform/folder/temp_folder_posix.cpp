/*
 * Makes a folder with mkdtemp, keeps a descriptor on it opened without following links, and
 * deletes the folder recursively on remove() or on destruction. An empty path_ means nothing is
 * owned; keep(), remove() and a move all leave it that way.
 */
#include "platform/folder/temp_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/folder/private_folder.h"

namespace platform {

result<temp_folder> temp_folder::create(const std::string& parent, const std::string& prefix) {
    std::string path = parent;
    // Parent "/tmp" with prefix "job-" gives "/tmp/job-XXXXXX"; an empty parent gives
    // "/job-XXXXXX".
    if (path.empty() || path.back() != '/')
        path += '/';
    path += prefix + "XXXXXX";
    const std::string pattern = path;  // mkdtemp fills in the X's even when it fails
    if (!::mkdtemp(path.data()))
        return last_error("mkdtemp(" + pattern + ")");
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A folder that cannot be opened is removed again, so a failed create leaves nothing behind.
    // The error is captured before rmdir can change errno.
    if (!fd.valid()) {
        sys_error error = last_error("open(" + path + ")");
        ::rmdir(path.c_str());
        return error;
    }
    return temp_folder(std::move(path), std::move(fd));
}

result<temp_folder> temp_folder::create_in_user_temp(const std::string& prefix) {
    const auto temp = user_temp_folder();
    if (!temp.ok())
        return temp.error();
    return create(temp.value(), prefix);
}

temp_folder::temp_folder(temp_folder&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}

temp_folder::~temp_folder() {
    // Nobody is left to tell: what cannot go stays for the system's cleaning.
    (void)remove();
}

result<void> temp_folder::remove() {
    if (path_.empty())
        return {};
    fd_.reset();
    // path_ is cleared before remove_all, so after a failed removal the object owns nothing, and
    // neither a second call nor the destructor tries again.
    const std::string path = std::exchange(path_, {});
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error)
        return sys_error{"remove_all(" + path + ")", error.value(), {}};
    return {};
}

std::string temp_folder::keep() {
    fd_.reset();
    return std::exchange(path_, {});
}

}  // namespace platform
