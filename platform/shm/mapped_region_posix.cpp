/*
 * Opens or creates a file that only this user can reach, makes it at least the requested size, and
 * maps it shared read-write. Each mapping is registered with the truncation guard, which lost()
 * asks and unmap() releases. open_file reports whether the file is new, and check_private_file
 * judges the opened descriptor. Moves hand over the address and the guard and leave the source
 * empty, so only one object unmaps a mapping.
 */
#include "platform/shm/mapped_region.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fd/unique_fd.h"
#include "platform/shm/truncation_guard.h"

namespace platform {
namespace {

// O_EXCL first tells us whether the file is new; a lost race with another
// creator just falls back to opening what it made.
result<std::pair<unique_fd, bool>> open_file(const std::string& path, mapped_region::mode how) {
    constexpr int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    if (how == mapped_region::mode::create_or_open) {
        unique_fd fd(::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600));
        if (fd.valid())
            return std::pair{std::move(fd), true};
        // Any error other than an existing name ends the call here. EEXIST falls through to the
        // plain open below, which reports the file as not created.
        if (errno != EEXIST)
            return last_error("open(" + path + ")");
    }
    unique_fd fd(::open(path.c_str(), flags));
    if (!fd.valid())
        return last_error("open(" + path + ")");
    return std::pair{std::move(fd), false};
}

// What several processes of one user share stays theirs: a file that
// another user owns, or that others may read or write, could hand what is
// written into it to someone else.
result<void> check_private_file(const struct stat& st, const std::string& path) {
    if (!S_ISREG(st.st_mode))
        return sys_error{"open(" + path + ")", EINVAL, "not a regular file"};
    if (st.st_uid != ::geteuid())
        return sys_error{"open(" + path + ")", EPERM, "owned by another user"};
    if (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH))
        return sys_error{"open(" + path + ")", EPERM, "others may read or write it"};
    return {};
}

}  // namespace

result<mapped_region> mapped_region::open(const std::string& path, std::size_t size, mode how) {
    auto opened = open_file(path, how);
    if (!opened.ok())
        return opened.error();
    const int fd = opened.value().first.get();
    struct stat st {};
    // The checks use fstat on the opened descriptor, so they judge the very file that gets mapped,
    // not whatever the name points to later.
    if (::fstat(fd, &st) < 0)
        return last_error("fstat(" + path + ")");
    if (auto checked = check_private_file(st, path); !checked.ok())
        return checked.error();
    // Only a short file changes size; a longer one keeps its length and only its first `size`
    // bytes are mapped. Example: size 4096 on a 100-byte file grows it to 4096 under
    // create_or_open, and fails with EINVAL under open_existing.
    if (static_cast<std::size_t>(st.st_size) < size) {
        if (how == mode::open_existing)
            return sys_error{"open(" + path + ")", EINVAL, "file is shorter than " + std::to_string(size) + " bytes"};
        if (::ftruncate(fd, static_cast<off_t>(size)) < 0)
            return last_error("ftruncate(" + path + ")");
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
        return last_error("mmap(" + path + ")");
    auto* bytes = static_cast<unsigned char*>(data);
    // The descriptor closes when `opened` goes out of scope; a shared mapping stays valid without
    // it.
    return mapped_region(bytes, size, opened.value().second, truncation_guard::start(bytes, size));
}

mapped_region::mapped_region(mapped_region&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      created_(other.created_),
      guard_(std::exchange(other.guard_, nullptr)) {}

mapped_region& mapped_region::operator=(mapped_region&& other) noexcept {
    if (this != &other) {
        unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        created_ = other.created_;
        guard_ = std::exchange(other.guard_, nullptr);
    }
    return *this;
}

mapped_region::~mapped_region() {
    unmap();
}

bool mapped_region::lost() const {
    return truncation_guard::lost(guard_);
}

void mapped_region::unmap() {
    // unmap runs from both the destructor and move assignment. Clearing guard_ and data_ makes a
    // second call do nothing.
    truncation_guard::stop(std::exchange(guard_, nullptr));
    if (data_)
        ::munmap(data_, size_);
    data_ = nullptr;
}

}  // namespace platform
