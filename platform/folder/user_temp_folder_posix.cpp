/*
 * Computes the usual per-user folder from TMPDIR and the effective uid, then tries to make it
 * private. When that fails, a fallback is chosen once per usual path, remembered in fallbacks
 * under fallback_mutex, and the notice sink is told why. Later calls retry the usual folder first,
 * and only when it still fails do they reuse the remembered fallback, making it private again each
 * time.
 */
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/folder/private_folder.h"

namespace platform {

namespace {

// Guards notice_sink and fallbacks; the first attempt on the usual folder runs without it.
std::mutex fallback_mutex;
void (*notice_sink)(const std::string&) = nullptr;
// Taken usual folder -> the folder used instead, for the rest of the process.
std::map<std::string, std::string> fallbacks;

std::string usual_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string path = tmpdir && *tmpdir ? tmpdir : "/tmp";
    // TMPDIR "/var/tmp//" with uid 1000 gives "/var/tmp/zentrik-1000", and "/" gives
    // "/zentrik-1000"; an empty TMPDIR counts as unset.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path != "/")
        path += '/';
    return path + "zentrik-" + std::to_string(::geteuid());
}

std::string user_name(uid_t uid) {
    char buffer[1024];
    struct passwd entry {};
    struct passwd* found = nullptr;
    // When the lookup fails or finds no entry, only the uid is shown.
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

// What is wrong with `path`, for a person who has to remove it.
std::string why_not(const std::string& path, const sys_error& error) {
    struct stat st {};
    // Looks at the name itself with lstat, so a link is reported as a link; when none of these
    // cases applies, or lstat fails, the error from make_private_folder is shown.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return path + " is a symbolic link";
        if (!S_ISDIR(st.st_mode))
            return path + " is not a folder";
        if (st.st_uid != ::geteuid())
            return path + " belongs to user " + user_name(st.st_uid);
    }
    return error.text();
}

// "$XDG_RUNTIME_DIR/zentrik/" when there is a usable runtime folder, else
// a new folder beside the taken name that nobody can have guessed.
result<std::string> fallback_folder(const std::string& taken) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative runtime folder is to be ignored.
    if (runtime && runtime[0] == '/') {
        std::string path = std::string(runtime);
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        path += "/zentrik";
        // When the runtime folder cannot be made private, the mkdtemp fallback is tried rather
        // than failing.
        if (make_private_folder(path).ok())
            return path;
    }
    // For "/tmp/zentrik-1000" this makes a new 0700 folder named "/tmp/zentrik-1000-" plus six
    // characters mkdtemp picks.
    std::string path = taken + "-XXXXXX";
    if (!::mkdtemp(path.data()))
        return last_error("mkdtemp(" + path + ")");
    return path;
}

}  // namespace

void set_temp_folder_notice(void (*notice)(const std::string& line)) {
    std::lock_guard<std::mutex> lock(fallback_mutex);
    notice_sink = notice;
}

result<std::string> user_temp_folder() {
    const std::string usual = usual_folder();
    const auto made = make_private_folder(usual);
    if (made.ok())
        return usual + '/';

    std::lock_guard<std::mutex> lock(fallback_mutex);
    // Keyed by the usual path, so a TMPDIR that changes between calls gets its own fallback and
    // its own notice.
    if (const auto known = fallbacks.find(usual); known != fallbacks.end()) {
        if (auto again = make_private_folder(known->second); !again.ok())
            return again.error();
        return known->second + '/';
    }
    const std::string why = why_not(usual, made.error());
    auto instead = fallback_folder(usual);
    if (!instead.ok()) {
        return sys_error{"user_temp_folder", instead.error().code,
                         why + "; no folder could be made instead: " + instead.error().text()};
    }
    // Once recorded, later calls take the branch above, so the notice goes out only once per usual
    // path. It is sent while the lock is held.
    fallbacks.emplace(usual, instead.value());
    if (notice_sink)
        notice_sink("temporary folder: " + why + "; using " + instead.value() + "/ instead");
    return instead.value() + '/';
}

}  // namespace platform
