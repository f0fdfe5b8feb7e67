/*
 * Makes and removes the per-user cache copies. make finds the cache folder, makes it private,
 * opens it and sweeps folders left by dead processes. It then creates a randomly named folder,
 * locked for its lifetime, and the file inside; the caller's filler writes that file before its
 * mode becomes 0444. The file's device and inode are recorded, so present() and remove() act only
 * on the file made here. remove() also runs from the destructor, and every path step goes through
 * the held folder descriptors.
 */
#include "suite/RepolinkManager/local_dms/cache_copy.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/folder/private_folder.h"
#include "platform/folder/user_folders.h"
#include "suite/RepolinkManager/local_dms/abandoned_entries.h"

namespace local_dms {
namespace {

using platform::last_error;
using platform::unique_fd;

// New folders and the sweep share this prefix, so the sweep leaves other cache contents alone.
constexpr std::string_view folder_prefix = "open-";

// The base directory rules: XDG_CACHE_HOME counts only when absolute.
store_result<std::string> cache_home() {
    std::string home = platform::xdg_base_folder("XDG_CACHE_HOME", ".cache");
    // An empty result means no base folder could be derived from the environment.
    if (home.empty())
        return store_error{failure_kind::failed, "no cache folder: neither XDG_CACHE_HOME nor HOME is set"};
    return home;
}

store_result<std::string> cache_folder() {
    auto home = cache_home();
    if (!home.ok())
        return home.error();
    return home.value() + "/zentrik/dms";
}

store_result<std::string> random_name() {
    // Eight random bytes become sixteen lowercase hex digits after the prefix; a byte 0x3a, for
    // example, gives digits[3] then digits[10], "3a".
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return from_sys(last_error("getrandom"));
    static constexpr char digits[] = "0123456789abcdef";
    std::string name(folder_prefix);
    for (const unsigned char b : bytes) {
        name += digits[b >> 4];
        name += digits[b & 15];
    }
    return name;
}

}  // namespace

store_result<cache_copy> cache_copy::make(const std::string& file_name, const filler& fill) {
    // Checked first, so a name containing a slash cannot place the file outside the new folder.
    if (!is_one_file_name(file_name))
        return store_error{failure_kind::invalid_argument, "a cache copy needs a file name of one path component"};
    auto cache = cache_folder();
    if (!cache.ok())
        return cache.error();
    // Only this user may look into the copies.
    if (auto made = platform::make_private_folder(cache.value()); !made.ok())
        return from_sys(made.error());
    cache_copy copy;
    copy.cache_ = unique_fd(::open(cache.value().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!copy.cache_.valid())
        return from_sys(last_error("open(" + cache.value() + ")"));
    // Swept before a new folder is made, so every new copy clears the folders of processes that
    // died.
    remove_abandoned_entries(copy.cache_.get(), folder_prefix);

    constexpr int attempts = 16;  // each retry follows a name in use or a folder a sweeper took
    for (int attempt = 0; attempt < attempts && !copy.folder_.valid(); ++attempt) {
        const auto random = random_name();
        if (!random.ok())
            return random.error();
        const std::string& name = random.value();
        // EEXIST means the random name is taken and costs only one attempt; any other error ends
        // make.
        if (::mkdirat(copy.cache_.get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return from_sys(last_error("mkdir(" + cache.value() + "/" + name + ")"));
        }
        unique_fd folder(::openat(copy.cache_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid())
            return from_sys(last_error("open(" + cache.value() + "/" + name + ")"));
        auto held = hold_new_entry(folder.get(), name);
        if (!held.ok()) {
            ::unlinkat(copy.cache_.get(), name.c_str(), AT_REMOVEDIR);
            return held.error();
        }
        // False means a sweeper removed the folder before the lock was taken; the loop tries a new
        // name.
        if (held.value()) {
            copy.folder_ = std::move(folder);
            copy.folder_name_ = name;
        }
    }
    // Every attempt met a name in use or a swept folder.
    if (!copy.folder_.valid())
        return store_error{failure_kind::failed, "no new folder in " + cache.value()};
    copy.path_ = cache.value() + "/" + copy.folder_name_ + "/" + file_name;

    // O_CREAT with O_EXCL and O_NOFOLLOW makes a new file and refuses any existing entry or link
    // of that name.
    unique_fd file(
        ::openat(copy.folder_.get(), file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // On failure the folder goes with `copy`.
    if (!file.valid())
        return from_sys(last_error("open(" + copy.path_ + ")"));
    // Made here: from now on remove() takes it away.
    copy.file_name_ = file_name;
    struct stat st {};
    store_result<void> copied =
        ::fstat(file.get(), &st) == 0 ? store_result<void>() : from_sys(last_error("fstat(" + copy.path_ + ")"));
    // Recorded even when fstat failed; copied then already holds the error, and remove() runs
    // below.
    copy.device_ = st.st_dev;
    copy.inode_ = st.st_ino;
    if (copied.ok())
        copied = fill(file.get(), copy.path_);
    // Exactly read-only, whatever the umask.
    if (copied.ok() && ::fchmod(file.get(), 0444) != 0)
        copied = from_sys(last_error("fchmod(" + copy.path_ + ")"));
    // On any failure the file and folder are removed, so nothing is left behind.
    if (!copied.ok()) {
        (void)copy.remove();  // the failure that matters is the first
        return copied.error();
    }
    return copy;
}

cache_copy::~cache_copy() {
    (void)remove();  // owners that must hear of a failure call remove() themselves
}

bool cache_copy::present() const {
    struct stat st {};
    // False after remove(), before a file was made, or when the name now leads to a different
    // file.
    return folder_.valid() && !file_name_.empty() &&
           ::fstatat(folder_.get(), file_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device_ &&
           st.st_ino == inode_;
}

store_result<void> cache_copy::remove() {
    // Already removed, or never given a folder: nothing to do, which makes repeated calls
    // harmless.
    if (!folder_.valid())
        return {};
    store_result<void> removed;
    if (!file_name_.empty()) {
        struct stat st {};
        // A file already gone is not an error; the folder is still removed.
        if (::fstatat(folder_.get(), file_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (st.st_dev != device_ || st.st_ino != inode_)
                removed = store_error{failure_kind::failed, path_ + " is no longer the copy made there; left alone"};
            else if (::unlinkat(folder_.get(), file_name_.c_str(), 0) != 0)
                removed = from_sys(last_error("unlink(" + path_ + ")"));
        }
    }
    const std::string folder = path_.substr(0, path_.rfind('/'));
    // The folder is removed only when the file step succeeded; a folder already gone (ENOENT)
    // counts as removed.
    if (removed.ok() && ::unlinkat(cache_.get(), folder_name_.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        removed = from_sys(last_error("rmdir(" + folder + ")"));
    // Closing the folder descriptor drops its lock, and later calls return at once.
    folder_.reset();
    cache_.reset();
    return removed;
}

store_result<cache_copy> make_cache_copy(const store& opened, const document_version& version) {
    // The filler captures opened and version by reference; make calls it before it returns, so
    // both outlive its use.
    return cache_copy::make(version.file_name(),
                            [&](int fd, const std::string& path) { return opened.copy_content(version, fd, path); });
}

std::vector<std::string> abandoned_cache_folders() {
    std::vector<std::string> paths;
    auto cache = cache_folder();
    if (!cache.ok())
        return paths;
    unique_fd folder(::open(cache.value().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return paths;
    // Only reads: abandoned_entries locks each candidate briefly, releases it and removes nothing.
    for (const std::string& name : abandoned_entries(folder.get(), folder_prefix))
        paths.push_back(cache.value() + "/" + name);
    return paths;
}

}  // namespace local_dms
