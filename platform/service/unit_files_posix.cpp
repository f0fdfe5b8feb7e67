/*
 * Keeps unit files in one folder, a non-empty ZENTRIK_UNIT_DIR or else /etc/systemd/system, and
 * creates, tests and removes single files there by name. Creation is exclusive, and each failure
 * after the open unlinks the new file again.
 */
#include "platform/service/unit_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/fd/fd_io.h"
#include "platform/fd/unique_fd.h"
#include "platform/filesystem/filesystem.h"

namespace platform {
namespace {

std::string unit_path(const std::string& file_name) {
    return unit_folder() + "/" + file_name;
}

}  // namespace

std::string unit_folder() {
    const char* folder = std::getenv("ZENTRIK_UNIT_DIR");
    return folder && *folder ? folder : "/etc/systemd/system";
}

result<void> check_unit_folder() {
    const std::string folder = unit_folder();
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0)
        return last_error("stat(" + folder + ")");
    if (!S_ISDIR(info.st_mode))
        return sys_error{"stat(" + folder + ")", ENOTDIR, {}};
    // Creating a file in a folder needs both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return last_error("access(" + folder + ")");
    return {};
}

result<void> create_unit_file(const std::string& file_name, const std::string& text) {
    const std::string path = unit_path(file_name);
    // O_EXCL together with O_NOFOLLOW makes the open fail on any existing name, a symbolic link
    // included, so nothing is written through a link.
    unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid())
        return last_error("open(" + path + ")");
    // Readable by all whatever the umask, as the manager's own units are.
    if (::fchmod(fd.get(), 0644) != 0) {
        sys_error error = last_error("fchmod(" + path + ")");
        ::unlink(path.c_str());
        return error;
    }
    if (auto written = write_all(fd.get(), text, path); !written.ok()) {
        ::unlink(path.c_str());
        return written.error();
    }
    // The service manager reads it right after; a half-written unit must not
    // survive a crash either.
    if (::fsync(fd.get()) != 0) {
        sys_error error = last_error("fsync(" + path + ")");
        ::unlink(path.c_str());
        return error;
    }
    return {};
}

bool unit_file_exists(const std::string& file_name) {
    struct stat info;
    // lstat rather than stat, so a dangling link at the name still counts as present.
    return ::lstat(unit_path(file_name).c_str(), &info) == 0;
}

result<void> remove_unit_file(const std::string& file_name) {
    return remove_file(unit_path(file_name));
}

}  // namespace platform
