#pragma once

#include <cstddef>
#include <string>

#include "platform/result/result.h"

namespace platform {

namespace truncation_guard {
struct watch;
}

// A file mapped shared into memory, read-write, so that several processes
// see each other's stores at once. The file stays; the mapping goes when
// this object dies. A file cut short while mapped does not kill the process
// (SIGBUS at the next touch past its end): the mapping turns into zeros
// and lost() says so.
class mapped_region {
public:
    // create_or_open makes the file (mode 0600) when it is missing and
    // grows it to `size`; open_existing refuses a missing file. Either way a
    // file shorter than `size` is never mapped: touching a page past its end
    // would kill the process with SIGBUS. Only a regular file of this user
    // that nobody else may read or write is mapped (EINVAL for anything
    // else, EPERM for another user's file or one open to others); a link
    // at `path` is never followed.
    enum class mode {
        create_or_open,
        open_existing
    };

    static result<mapped_region> open(const std::string& path, std::size_t size, mode how);

    mapped_region(mapped_region&& other) noexcept;
    mapped_region& operator=(mapped_region&& other) noexcept;
    mapped_region(const mapped_region&) = delete;
    mapped_region& operator=(const mapped_region&) = delete;
    ~mapped_region();

    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // True when open() made the file, so the caller can give it its first value.
    bool created() const { return created_; }
    // True once the file was found cut short under the mapping: from then
    // on the mapping holds zeros, and what was read since may be wrong.
    bool lost() const;

private:
    mapped_region(unsigned char* data, std::size_t size, bool created, truncation_guard::watch* guard)
        : data_(data), size_(size), created_(created), guard_(guard) {}
    void unmap();

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    bool created_ = false;
    truncation_guard::watch* guard_ = nullptr;  // nothing when every watch was taken
};

}  // namespace platform
