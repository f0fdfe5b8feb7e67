#pragma once

// For the WebDAV benchmarks: a new folder "/tmp/PREFIX-XXXXXX" that the
// test Apache can serve from (it serves as nobody when started as root),
// holding apache/ for it, with this process's XDG_CONFIG_HOME,
// XDG_CACHE_HOME and ZENTRIK_REGISTRY_DIR inside it, so the programs it
// starts use their own settings, netrc and cache. "" when none could be made.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

inline std::string make_bench_folder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    ::chmod(pattern.c_str(), 0755);
    std::filesystem::create_directories(pattern + "/apache");
    ::setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (pattern + "/cache").c_str(), 1);
    ::setenv("ZENTRIK_REGISTRY_DIR", (pattern + "/registry").c_str(), 1);
    return pattern;
}
