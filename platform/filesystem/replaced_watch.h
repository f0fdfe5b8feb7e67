#pragma once

#include <sys/types.h>

#include <string>

#include "platform/fd/unique_fd.h"
#include "platform/result/result.h"

namespace platform {

// Tells when the file at `path` stops being the one it was when the watch
// began: removed, renamed away or replaced by another (a server's socket,
// say). An inotify watch on its folder; poll fd() for readability, then ask
// replaced().
//
//   auto watch = platform::replaced_watch::open(socket_path);
//   ... wait_readable({..., watch.value().fd()}) ...
//   if (ready && watch.value().replaced()) break;
class replaced_watch {
public:
    static result<replaced_watch> open(const std::string& path);

    // Readable when something changed in the folder.
    int fd() const { return fd_.get(); }

    // Reads what the folder's events say (never blocks) and tells whether
    // the path now names another file or none.
    bool replaced();

private:
    replaced_watch(unique_fd fd, std::string path, dev_t dev, ino_t ino)
        : fd_(std::move(fd)), path_(std::move(path)), dev_(dev), ino_(ino) {}

    unique_fd fd_;
    std::string path_;
    dev_t dev_;
    ino_t ino_;
};

}  // namespace platform
