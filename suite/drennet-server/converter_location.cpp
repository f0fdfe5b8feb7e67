#include "suite/drennet-server/converter_location.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/folder/private_folder.h"

platform::result<converter_location> find_converter_location() {
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        folder = std::string(runtime) + "/zentrik/";
        if (auto made = platform::make_private_folder(folder); !made.ok())
            return made.error();
    } else {
        auto temp = platform::user_temp_folder();
        if (!temp.ok())
            return temp.error();
        folder = temp.value();
    }
    return converter_location{folder, folder + "drennet.sock", folder + "drennet.lock", folder + "drennet-server.log"};
}

platform::result<platform::unique_fd> take_start_lock(const converter_location& where) {
    using namespace std::chrono_literals;
    // The file stays: removing it could give two holders, one on the
    // removed file and one on its successor.
    platform::unique_fd fd(::open(where.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        return platform::last_error("open(" + where.lock + ")");
    // Nobody holds it longer than a server's start (milliseconds); one held
    // longer belongs to a stuck process.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) < 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return platform::last_error("flock(" + where.lock + ")");
        if (std::chrono::steady_clock::now() > until)
            return platform::sys_error{"flock(" + where.lock + ")", ETIMEDOUT, {}};
        std::this_thread::sleep_for(5ms);
    }
    return fd;
}
