#pragma once

#include <cstddef>
#include <string>

#include "platform/result/result.h"

namespace platform {

// A file mapped shared into memory, read-write, so that several processes
// see each other's stores at once. The file stays; the mapping goes when
// this object dies.
class mapped_region {
public:
    // create_or_open makes the file (mode 0600) when it is missing and
    // grows it to `size`; open_existing refuses a missing file. Either way a
    // file shorter than `size` is never mapped: touching a page past its end
    // would kill the process with SIGBUS.
    enum class mode { create_or_open, open_existing };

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

private:
    mapped_region(unsigned char* data, std::size_t size, bool created)
        : data_(data), size_(size), created_(created) {}
    void unmap();

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    bool created_ = false;
};

}  // namespace platform
