/*
 * Resolves /proc/self/exe into the program's full path, and cuts that path at its last slash to
 * give the folder.
 */
#include "platform/program/program_path.h"

#include <unistd.h>

#include <vector>

namespace platform {

result<std::string> program_path() {
    // readlink does not say whether it cut the name, so grow until it fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return last_error("readlink(/proc/self/exe)");
        // A length equal to the buffer size may be a cut name, so only a shorter one is accepted.
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

result<std::string> program_folder() {
    auto path = program_path();
    if (!path.ok())
        return path.error();
    const std::string& full = path.value();
    const size_t slash = full.rfind('/');
    // A program directly under the root, such as /prog, gives slash 0, hence "/".
    if (slash == std::string::npos || slash == 0)
        return std::string("/");
    return full.substr(0, slash);
}

}  // namespace platform
