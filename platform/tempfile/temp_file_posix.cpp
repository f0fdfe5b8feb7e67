#include "platform/tempfile/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace platform {
namespace {

// Enough tries that only a folder nearly full of our names, or one we
// cannot write, makes creation fail.
constexpr int max_tries = 100;

std::string hex_digits(uint32_t number) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", number);
    return text;
}

}  // namespace

result<temp_file> temp_file::create(const std::string& folder, std::string_view prefix, std::string_view suffix) {
    std::random_device random;  // getrandom(): no seed that another process could repeat
    std::string path;
    for (int attempt = 0; attempt < max_tries; ++attempt) {
        path = folder;
        path.append(prefix).append(hex_digits(random())).append(suffix);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return temp_file(path);
        }
        if (errno != EEXIST)
            return last_error("open(" + path + ")");
    }
    return sys_error{"open(" + path + ")", EEXIST, {}};
}

void temp_file::reset(std::string path) {
    if (!path_.empty()) {
        const int saved = errno;  // callers often read errno after we unwind
        ::unlink(path_.c_str());  // already gone (or never written) is fine
        errno = saved;
    }
    path_ = std::move(path);
}

}  // namespace platform
