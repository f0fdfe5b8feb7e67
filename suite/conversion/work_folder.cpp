/*
 * Creates each run's private folder in the per-user temporary folder, named after the process ID,
 * after first removing folders left by processes that no longer exist.
 */
#include "suite/conversion/work_folder.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/folder/private_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view prefix = "drennet-";

// Removes the folders of runs whose process no longer exists.
void remove_abandoned(const std::string& temp) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(temp, error)) {
        const std::string name = entry.path().filename();
        // Non-folders and symlinks are skipped, so removal never follows a link out of the
        // temporary folder.
        if (!name.starts_with(prefix) || !entry.is_directory(error) || entry.is_symlink(error))
            continue;
        // "drennet-1234-ab12cd" gives 1234, since strtol stops at the '-'. A name with no number
        // gives 0, which is skipped.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Only ESRCH means the process is gone; any other error from kill leaves the folder in
        // place.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) < 0 && errno == ESRCH)
            fs::remove_all(entry.path(), error);  // another run may be removing it too
    }
}

}  // namespace

platform::result<platform::temp_folder> create_work_folder() {
    const auto temp = platform::user_temp_folder();
    if (!temp.ok())
        return temp.error();
    remove_abandoned(temp.value());
    return platform::temp_folder::create(temp.value(), std::string(prefix) + std::to_string(::getpid()) + "-");
}
