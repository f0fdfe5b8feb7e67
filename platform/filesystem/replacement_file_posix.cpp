/*
 * Creates a hidden, uniquely named file in the target's folder and gives it the mode the target
 * has or that a new file would get. commit renames it over the target, and the destructor unlinks
 * it when no commit succeeded. copy_file_over chains the steps: open the source, create,
 * copy_from, commit. Moving hands the name on and marks the moved-from object committed, so only
 * one owner ever unlinks.
 */
#include "platform/filesystem/replacement_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <utility>

#include "platform/fd/fd_io.h"

namespace platform {
namespace {

// The process's umask without changing it (umask() can only be read by
// setting it, which would race with other threads creating files).
mode_t current_umask() {
    // Reads the "Umask:" line of /proc/self/status; when the file or the line is missing, 022 is
    // returned.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

mode_t mode_for(const std::string& target) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    return 0666 & ~current_umask();
}

std::string pending_name(const std::string& target) {
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // "/home/u/Report.pdf" gives "/home/u/.Report.pdf.XXXXXX" and "Report.pdf" gives
    // "./.Report.pdf.XXXXXX". Staying in the target's folder keeps the later rename on one
    // filesystem.
    return folder + "/." + name + ".XXXXXX";
}

}  // namespace

result<replacement_file> replacement_file::create(const std::string& target) {
    std::string path = pending_name(target);
    // mkostemp fills in the X's of path in place, so path then names the file it created, with
    // mode 0600 until the fchmod below.
    unique_fd fd(::mkostemp(path.data(), O_CLOEXEC));
    if (!fd.valid())
        return last_error("mkstemp(" + path + ")");
    // The object is built before fchmod so that, if fchmod fails, the early return runs the
    // destructor, which unlinks the file just made.
    replacement_file file(target, std::move(path), std::move(fd));
    if (::fchmod(file.fd(), mode_for(target)) < 0)
        return last_error("fchmod(" + file.path() + ")");
    return file;
}

replacement_file::replacement_file(std::string target, std::string path, unique_fd fd)
    : target_(std::move(target)), path_(std::move(path)), fd_(std::move(fd)) {}

replacement_file::replacement_file(replacement_file&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      fd_(std::move(other.fd_)),
      committed_(std::exchange(other.committed_, true)) {}

replacement_file::~replacement_file() {
    if (!committed_)
        ::unlink(path_.c_str());  // the write has failed already; nothing more to report
}

result<void> replacement_file::commit(existing_target existing) {
    // The data is flushed before the name is switched, and the descriptor is closed before the
    // rename.
    if (::fsync(fd_.get()) < 0)
        return last_error("fsync(" + path_ + ")");
    fd_.reset();
    // One step, so that a file appearing meanwhile is never replaced.
    const unsigned flags = existing == existing_target::keep ? RENAME_NOREPLACE : 0;
    // If the rename fails, committed_ stays false and the destructor removes the new file, so the
    // target keeps its old contents.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), flags) < 0)
        return last_error("rename(" + path_ + ", " + target_ + ")");
    committed_ = true;
    return {};
}

result<void> replacement_file::copy_from(int source, const std::string& name) {
    char buffer[1 << 16];
    for (;;) {
        // Reads up to 64 KiB at a time until read returns 0 at the end of input; EINTR is retried,
        // and any other error ends the copy.
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return last_error("read(" + name + ")");
        if (n == 0)
            return {};
        if (auto written = write_all(fd(), std::string_view(buffer, static_cast<size_t>(n)), path_); !written.ok())
            return written;
    }
}

result<void> copy_file_over(const std::string& source, const std::string& target) {
    unique_fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return last_error("open(" + source + ")");
    // The source is opened first, so a missing source fails before any temporary file exists.
    auto file = replacement_file::create(target);
    if (!file.ok())
        return file.error();
    // Returning here destroys file without a commit, which removes the partial copy and leaves the
    // target untouched.
    if (auto copied = file.value().copy_from(in.get(), source); !copied.ok())
        return copied;
    return file.value().commit();
}

}  // namespace platform
