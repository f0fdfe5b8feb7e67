#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process/process.h"

namespace platform {
namespace {

uint64_t resident_bytes(pid_t pid) {
    // statm: total program size, then resident pages.
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The direct children of every thread of `pid` (a child belongs to the
// thread that started it).
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child = 0; list >> child;)
            children.push_back(child);
    }
    return children;
}

}  // namespace

uint64_t tree_resident_bytes(pid_t pid) {
    uint64_t total = 0;
    std::vector<pid_t> pending = {pid};
    while (!pending.empty()) {
        const pid_t next = pending.back();
        pending.pop_back();
        total += resident_bytes(next);
        for (pid_t child : children_of(next))
            pending.push_back(child);
    }
    return total;
}

}  // namespace platform
