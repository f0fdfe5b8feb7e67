#include "platform/process/process_memory.h"

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

// The parent of each process, from field 4 of /proc/<pid>/stat. The command
// name before it is in parentheses and may itself hold blanks and
// parentheses, so the fields are counted from the last ")".
std::multimap<pid_t, pid_t> children_by_parent() {
    std::multimap<pid_t, pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return children;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;  // ended meanwhile
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 >= line.size())
            continue;
        const long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);  // ") S 123"
        children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return children;
}

// The "Pss:" line of /proc/<pid>/smaps_rollup, in bytes; nothing when the
// file cannot be read.
std::optional<uint64_t> proportional_set_size(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.starts_with("Pss:"))
            return std::strtoull(line.c_str() + 4, nullptr, 10) * 1024;  // "Pss:   1234 kB"
    }
    return std::nullopt;
}

}  // namespace

result<uint64_t> process_tree_memory(pid_t root) {
    const auto root_size = proportional_set_size(root);
    if (!root_size)
        return sys_error{"read(/proc/" + std::to_string(root) + "/smaps_rollup)", ESRCH, {}};
    uint64_t total = *root_size;
    const std::multimap<pid_t, pid_t> children = children_by_parent();
    std::vector<pid_t> pending = {root};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto child = first; child != last; ++child) {
            total += proportional_set_size(child->second).value_or(0);
            pending.push_back(child->second);
        }
    }
    return total;
}

}  // namespace platform
