#include "suite/RepolinkManager/local_dms/content_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "platform/fd/fd_io.h"
#include "platform/fd/unique_fd.h"
#include "platform/sha256/sha256.h"
#include "suite/RepolinkManager/local_dms/abandoned_entries.h"

namespace local_dms {
namespace {

constexpr size_t chunk_size = 1 << 16;

using platform::last_error;
using platform::unique_fd;

// Opened without waiting: a FIFO in a file's place must fail here, not
// hang the reader for ever. Anything but a regular file is `not_regular`.
store_result<unique_fd> open_regular(const std::string& path, int flags, failure_kind not_regular) {
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags));
    if (!fd.valid()) {
        if (errno == ELOOP && (flags & O_NOFOLLOW))
            return store_error{not_regular, path + " is a symbolic link, not a content file"};
        return from_sys(last_error("open(" + path + ")"));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return from_sys(last_error("fstat(" + path + ")"));
    if (!S_ISREG(st.st_mode))
        return store_error{not_regular, path + " is not a regular file"};
    return fd;
}

// A file to upload may be reached through links, as the user named it.
store_result<unique_fd> open_source(const std::string& path) {
    return open_regular(path, 0, failure_kind::invalid_argument);
}

// A content file is the store's own: a link or a FIFO there is damage.
store_result<unique_fd> open_content(const std::string& path) {
    return open_regular(path, O_NOFOLLOW, failure_kind::corrupt);
}

// Reads `fd` to its end in chunks, hashing each and handing it to `sink`.
store_result<stored_content> read_hashed(int fd, const std::string& name,
                                         const std::function<store_result<void>(std::string_view)>& sink) {
    platform::sha256_hasher hasher;
    std::vector<char> buffer(chunk_size);
    stored_content content;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return from_sys(last_error("read(" + name + ")"));
        }
        if (got == 0)
            break;
        const std::string_view piece(buffer.data(), static_cast<size_t>(got));
        hasher.update(piece);
        content.size += got;
        if (auto passed = sink(piece); !passed.ok())
            return passed.error();
    }
    content.sha256 = hasher.hex_digest();
    return content;
}

store_result<void> sync_file(int fd, const std::string& name) {
    if (::fsync(fd) != 0)
        return from_sys(last_error("fsync(" + name + ")"));
    return {};
}

struct upload_file {
    unique_fd fd;
    std::string path;
};

// A new temporary file in the content folder, locked for as long as this
// process has it open (abandoned_entries.h).
store_result<upload_file> new_upload_file(const std::string& content_folder) {
    constexpr int attempts = 16;  // each retry follows a sweeper that removed the last one
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string path = content_folder + "/" + std::string(upload_prefix) + "XXXXXX";
        unique_fd fd(::mkostemp(path.data(), O_CLOEXEC));
        if (!fd.valid())
            return from_sys(last_error("mkstemp(" + path + ")"));
        auto held = hold_new_entry(fd.get(), path);
        if (!held.ok()) {
            ::unlink(path.c_str());
            return held.error();
        }
        if (held.value())
            return upload_file{std::move(fd), std::move(path)};
    }
    return store_error{failure_kind::failed, "no upload file in " + content_folder + ": each new one was removed"};
}

}  // namespace

store_result<stored_content> store_content(const std::string& content_folder, const std::string& source) {
    auto input = open_source(source);
    if (!input.ok())
        return input.error();
    unique_fd folder(::open(content_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return from_sys(last_error("open(" + content_folder + ")"));
    // Uploads of processes that died are cleared by the next one; what
    // cannot go now is tried again next time, and `zdms check` lists it.
    remove_abandoned_entries(folder.get(), upload_prefix);
    auto temporary = new_upload_file(content_folder);
    if (!temporary.ok())
        return temporary.error();
    const int out = temporary.value().fd.get();
    const std::string& temp_path = temporary.value().path;
    auto content = read_hashed(input.value().get(), source, [&](std::string_view piece) -> store_result<void> {
        if (auto written = platform::write_all(out, piece, temp_path); !written.ok())
            return from_sys(written.error());
        return {};
    });
    store_result<void> placed = content.ok() ? sync_file(out, temp_path) : store_result<void>(content.error());
    // Content files are never written again: no write bit.
    if (placed.ok() && ::fchmod(out, 0444) != 0)
        placed = from_sys(last_error("fchmod(" + temp_path + ")"));
    const std::string final_path = content.ok() ? content_folder + "/" + content.value().sha256 : std::string();
    // Same name, same bytes: replacing a file another upload put there first changes nothing.
    if (placed.ok() && ::rename(temp_path.c_str(), final_path.c_str()) != 0)
        placed = from_sys(last_error("rename(" + temp_path + ", " + final_path + ")"));
    if (!placed.ok()) {
        ::unlink(temp_path.c_str());  // ours: made by this call and locked since
        return placed.error();
    }
    if (auto synced = sync_file(folder.get(), content_folder); !synced.ok())
        return synced.error();
    return content.value();
}

store_result<void> copy_verified(const std::string& content_file, const stored_content& expected, int target_fd,
                                 const std::string& target_name) {
    auto input = open_content(content_file);
    if (!input.ok())
        return input.error();
    auto copied = read_hashed(input.value().get(), content_file, [&](std::string_view piece) -> store_result<void> {
        if (auto written = platform::write_all(target_fd, piece, target_name); !written.ok())
            return from_sys(written.error());
        return {};
    });
    if (!copied.ok())
        return copied.error();
    if (copied.value().sha256 != expected.sha256 || copied.value().size != expected.size)
        return store_error{failure_kind::corrupt, content_file + " does not hold the content recorded for it"};
    return {};
}

store_result<stored_content> hash_content_file(const std::string& path) {
    auto input = open_content(path);
    if (!input.ok())
        return input.error();
    return read_hashed(input.value().get(), path, [](std::string_view) -> store_result<void> { return {}; });
}

bool is_content_name(std::string_view name) {
    if (name.size() != 64)
        return false;
    for (const char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace local_dms
