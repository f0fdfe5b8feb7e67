/*
 * Builds the per-user analytics log path from the environment, formats one UTC-stamped line and
 * appends it to that file. The three functions share no state; a caller takes the path from
 * analytics_log_path and the line from analytics_line and passes both to append_line.
 */
#include "suite/Analytics/analytics_log.h"

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>

#include "platform/fd/fd_io.h"
#include "platform/fd/unique_fd.h"

std::string analytics_log_path() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/')  // a relative value is to be ignored
        return std::string(state) + "/zentrik/analytics.log";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/state/zentrik/analytics.log";
}

std::string analytics_line(std::time_t when, const std::string& payload) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char stamp[32];
    // The stamp takes 20 characters with its zero, well inside 32.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(stamp) + " " + payload + "\n";
}

platform::result<void> append_line(const std::string& path, const std::string& line) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // Errors from both folder calls land in `error` and are not looked at; a folder that could not
    // be made shows up as the open failure below.
    std::filesystem::create_directories(folder, error);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    // O_APPEND places every write at the file's current end, and 0600 applies only when the file
    // is created here.
    const platform::unique_fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!file.valid())
        return platform::last_error("open(" + path + ")");
    return platform::write_all(file.get(), line, path);
}
