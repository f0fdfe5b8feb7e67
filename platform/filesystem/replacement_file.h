#pragma once

#include <string>

#include "platform/fd/unique_fd.h"
#include "platform/result/result.h"

namespace platform {

// A new file written beside `target` that takes the target's place only
// when it is complete, so the target is never seen half written:
//
//   auto file = platform::replacement_file::create("/home/u/Report.pdf");
//   if (!file.ok()) return file.error();
//   ... write to file.value().fd() ...
//   return file.value().commit();   // without commit the new file goes again
//
// The new file gets the target's permissions when the target exists, else
// 0666 less the umask, as a newly created file would.
class replacement_file {
public:
    static result<replacement_file> create(const std::string& target);

    replacement_file(replacement_file&& other) noexcept;
    replacement_file& operator=(replacement_file&&) = delete;
    replacement_file(const replacement_file&) = delete;
    replacement_file& operator=(const replacement_file&) = delete;
    // Removes the new file unless it was committed.
    ~replacement_file();

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

    // Writes what the descriptor `source` holds from where it stands to its
    // end into the new file; `name` names it in an error.
    result<void> copy_from(int source, const std::string& name);

    // What commit does when the target exists by then: take its place, or
    // fail with EEXIST and leave it as it is.
    enum class existing_target { replace, keep };

    // Flushes the new file to the disk, closes it and renames it over the
    // target (with existing_target::keep, only to where no file is).
    result<void> commit(existing_target existing = existing_target::replace);

private:
    replacement_file(std::string target, std::string path, unique_fd fd);

    std::string target_;
    std::string path_;
    unique_fd fd_;
    bool committed_ = false;
};

// Copies the file `source` to `target` through a replacement_file: an
// existing target is replaced whole, or stays as it was when the copy fails.
result<void> copy_file_over(const std::string& source, const std::string& target);

}  // namespace platform
