#pragma once

// For tests: a file system mounted on a folder for the life of the object
// (a small tmpfs to fill, or a read-only bind mount), detached again when
// it goes. Only root may mount; elsewhere mounted() is false and why()
// says so, for GTEST_SKIP.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

class test_mount {
public:
    // A tmpfs of `size` ("1m") on `folder`.
    static test_mount tmpfs(const std::string& folder, const std::string& size) {
        test_mount m(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0)
            m.mounted_ = true;
        else
            m.why_ = "mount tmpfs on " + folder + ": " + std::strerror(errno);
        return m;
    }

    // `folder` mounted over itself, read-only: nothing in it can be written,
    // not even by root.
    static test_mount read_only(const std::string& folder) {
        test_mount m(folder);
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            m.why_ = "bind mount " + folder + ": " + std::strerror(errno);
            return m;
        }
        m.mounted_ = true;
        if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            m.why_ = "remount " + folder + " read-only: " + std::strerror(errno);
            m.unmount();
        }
        return m;
    }

    test_mount(test_mount&& other) noexcept
        : folder_(std::move(other.folder_)), why_(std::move(other.why_)), mounted_(other.mounted_) {
        other.mounted_ = false;
    }
    test_mount& operator=(test_mount&&) = delete;
    ~test_mount() { unmount(); }

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

    void unmount() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
        mounted_ = false;
    }

private:
    explicit test_mount(std::string folder) : folder_(std::move(folder)) {}

    std::string folder_;
    std::string why_;
    bool mounted_ = false;
};
