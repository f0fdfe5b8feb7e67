#include "platform/process/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace platform {
namespace {

// posix_spawn takes a null-terminated array of mutable C strings.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        out.push_back(const_cast<char*>(arg.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

result<pid_t> spawn(const std::vector<std::string>& argv) {
    if (argv.empty())
        return sys_error{"posix_spawn", EINVAL, {}};
    std::vector<char*> args = c_argv(argv);
    pid_t pid = 0;
    // Returns the error number rather than setting errno; glibc also reports
    // a failed exec here (ENOENT, EACCES) instead of a child exiting with 127.
    if (int rc = ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ))
        return sys_error{"posix_spawn(" + argv[0] + ")", rc, {}};
    return pid;
}

result<int> wait_for_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return last_error("waitpid(" + std::to_string(pid) + ")");
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace platform
