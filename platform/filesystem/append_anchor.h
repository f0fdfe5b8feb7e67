#pragma once

#include <sys/types.h>

#include <string>

#include "platform/fd/unique_fd.h"
#include "platform/result/result.h"

namespace platform {

// Where a file lives that is appended to, closed and opened again many
// times (a log closed whenever its writer is idle). The folder holding it
// stays open, so opening again resolves no path anew, and the file's name
// in that folder is never followed as a link:
// - a final link in a folder with the sticky bit (a shared folder such as
//   /tmp, where anyone may plant one) is refused (ELOOP);
// - elsewhere a final link is followed once, by locate(), and the file it
//   leads to (made by the first open() when missing) is what open() opens
//   from then on;
// - only a regular file is opened (EINVAL for a device or a FIFO, ENXIO
//   for a FIFO nobody reads, EISDIR for a folder);
// - in a sticky folder the file must belong to this user or to the
//   folder's owner and have no other name (EPERM): someone else's file
//   there, or a hard link planted there, would take rows elsewhere.
class append_anchor {
public:
    static result<append_anchor> locate(const std::string& path);

    // Opens the file for appending, creating it (mode 0666 less the umask)
    // when it is missing, also after someone removed it.
    result<unique_fd> open() const;

    // The path as given, for messages.
    const std::string& path() const { return path_; }

private:
    append_anchor(unique_fd folder, std::string name, std::string path, bool sticky, uid_t folder_owner)
        : folder_(std::move(folder)),
          name_(std::move(name)),
          path_(std::move(path)),
          sticky_(sticky),
          folder_owner_(folder_owner) {}

    static result<append_anchor> locate_in_folder(const std::string& path, int links_left);

    unique_fd folder_;
    std::string name_;
    std::string path_;
    bool sticky_ = false;
    uid_t folder_owner_ = 0;
};

}  // namespace platform
