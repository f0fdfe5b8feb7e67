#pragma once

// Read-only copies of documents for programs that need a file: each in a
// folder of its own, "open-" and random letters, in the per-user cache
// ${XDG_CACHE_HOME:-~/.cache}/zentrik/dms/ (0700), named name.extension,
// mode 0444. Copies are made and removed only through their folder's
// descriptor, never by a path that could lead elsewhere, and a copy
// removes only the file it made. Its folder stays locked (flock) while the
// process that made it lives; folders of processes that died are removed
// by the next copy made (abandoned_entries.h).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/fd/unique_fd.h"
#include "suite/RepolinkManager/local_dms/store.h"

namespace local_dms {

class cache_copy {
public:
    // Writes the copy's bytes to `fd`; `path` is for messages.
    using filler = std::function<store_result<void>(int fd, const std::string& path)>;

    // Makes a new folder in the cache and in it the file `file_name`,
    // filled by `fill`, then read-only. `file_name` must be one path
    // component (invalid_argument). Nothing is left behind when this fails;
    // a full disk is no_space.
    static store_result<cache_copy> make(const std::string& file_name, const filler& fill);

    cache_copy(cache_copy&&) noexcept = default;
    cache_copy& operator=(cache_copy&&) noexcept = default;
    // Removes the copy when remove() has not.
    ~cache_copy();

    const std::string& path() const { return path_; }

    // True while the copy's file is still there, as made.
    bool present() const;

    // Removes the file this object made, then its folder. A file that is
    // no longer the one made here stays, and so does its folder: failed.
    store_result<void> remove();

private:
    cache_copy() = default;

    platform::unique_fd cache_;   // the cache folder, parent of folder_
    platform::unique_fd folder_;  // the copy's folder; its lock says we live
    std::string folder_name_;
    std::string file_name_;
    std::string path_;
    dev_t device_ = 0;  // of the file made
    ino_t inode_ = 0;
};

// Copies the content of `version` from `opened` into the cache.
store_result<cache_copy> make_cache_copy(const store& opened, const document_version& version);

// The cache folders that processes which died left behind, by path. Only
// reads; empty when there is no cache.
std::vector<std::string> abandoned_cache_folders();

}  // namespace local_dms
