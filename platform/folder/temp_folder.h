#pragma once

#include <string>

#include "platform/fd/unique_fd.h"
#include "platform/result/result.h"

namespace platform {

// A new folder of our own, "<parent>/<prefix>XXXXXX" (mkdtemp: mode 0700, a
// name nobody else can take), removed with everything in it when the object
// dies, unless keep() has handed it on. Move-only.
class temp_folder {
public:
    static result<temp_folder> create(const std::string& parent, const std::string& prefix);

    // create() inside the per-user temporary folder (user_temp_folder).
    static result<temp_folder> create_in_user_temp(const std::string& prefix);

    temp_folder(temp_folder&& other) noexcept;
    temp_folder& operator=(temp_folder&&) = delete;
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    ~temp_folder();

    // The folder, without "/" at the end.
    const std::string& path() const { return path_; }

    // The folder, opened: files made in it with openat cannot be sent
    // elsewhere by a link swapped in for a folder on the way.
    int fd() const { return fd_.get(); }

    // Removes the folder with everything in it now; the object then owns
    // nothing. The error names what could not go.
    result<void> remove();

    // Leaves the folder and what it holds for whoever it is handed to;
    // returns its path. The object then owns nothing.
    std::string keep();

private:
    temp_folder(std::string path, unique_fd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    std::string path_;
    unique_fd fd_;
};

}  // namespace platform
