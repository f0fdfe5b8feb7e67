#include "suite/RepolinkManager/local_dms/cache_copy.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/fd/unique_fd.h"
#include "platform/folder/private_folder.h"

namespace local_dms {
namespace {

using platform::last_error;

// The base directory rules: XDG_CACHE_HOME counts only when absolute.
store_result<std::string> cache_home() {
    const char* xdg = ::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg);
    const char* home = ::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache";
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return std::string(found->pw_dir) + "/.cache";
    return store_error{failure_kind::failed, "no cache folder: neither XDG_CACHE_HOME nor HOME is set"};
}

std::string folder_of(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

}  // namespace

store_result<std::string> make_cache_copy(const store& opened, const document_version& version) {
    auto home = cache_home();
    if (!home.ok())
        return home.error();
    // Only this user may look into the copies.
    const std::string cache = home.value() + "/zentrik/dms";
    if (auto made = platform::make_private_folder(cache); !made.ok())
        return from_sys(made.error());
    std::string folder = cache + "/open-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return from_sys(last_error("mkdtemp(" + folder + ")"));
    const std::string path = folder + "/" + version.file_name();
    platform::unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    store_result<void> copied = fd.valid() ? opened.copy_content(version, fd.get(), path)
                                           : store_result<void>(from_sys(last_error("open(" + path + ")")));
    // Exactly read-only, whatever the umask.
    if (copied.ok() && ::fchmod(fd.get(), 0444) != 0)
        copied = from_sys(last_error("fchmod(" + path + ")"));
    if (!copied.ok()) {
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
        return copied.error();
    }
    return path;
}

store_result<void> remove_cache_copy(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return from_sys(last_error("unlink(" + path + ")"));
    const std::string folder = folder_of(path);
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT)
        return from_sys(last_error("rmdir(" + folder + ")"));
    return {};
}

}  // namespace local_dms
