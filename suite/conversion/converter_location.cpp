/*
 * Picks this user's private folder for the resident converter, the runtime folder when usable and
 * otherwise the temp folder, and builds its socket, lock and log paths; the flock on the lock
 * makes server starts take turns.
 */
#include "suite/conversion/converter_location.h"

#include <chrono>
#include <cstdlib>

#include "platform/filelock/file_lock.h"
#include "platform/folder/private_folder.h"

platform::result<converter_location> find_converter_location() {
    std::string folder;
    // A relative or empty XDG_RUNTIME_DIR falls back to the temp folder.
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
    // Nobody holds it longer than a server's start (milliseconds); one held
    // longer belongs to a stuck process.
    return platform::wait_for_file_lock(where.lock, 30s);
}
