#include "platform/process/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace platform {
namespace {

// posix_spawn takes null-terminated arrays of mutable C strings.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (const std::string& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Start-up attributes that give the child no blocked and no ignored signal,
// as a newly created process has on the original platform. Without them a
// program started by the service, which blocks SIGTERM to read it from a
// descriptor, could not be stopped with SIGTERM, and an ignored SIGPIPE
// would be handed down.
class clean_signals {
public:
    clean_signals() {
        ::posix_spawnattr_init(&attr_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attr_, &none);
        ::posix_spawnattr_setsigdefault(&attr_, &all);
        ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~clean_signals() { ::posix_spawnattr_destroy(&attr_); }
    clean_signals(const clean_signals&) = delete;
    clean_signals& operator=(const clean_signals&) = delete;

    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

result<pid_t> spawn_with(const std::vector<std::string>& argv, char* const* environment) {
    if (argv.empty())
        return sys_error{"posix_spawn", EINVAL, {}};
    std::vector<char*> args = c_strings(argv);
    const clean_signals attributes;
    pid_t pid = 0;
    // Returns the error number rather than setting errno; glibc also reports
    // a failed exec here (ENOENT, EACCES, E2BIG) instead of a child exiting
    // with 127.
    if (int rc = ::posix_spawn(&pid, args[0], nullptr, attributes.get(), args.data(), environment))
        return sys_error{"posix_spawn(" + argv[0] + ")", rc, {}};
    return pid;
}

}  // namespace

result<pid_t> spawn(const std::vector<std::string>& argv) {
    return spawn_with(argv, environ);
}

result<pid_t> spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    return spawn_with(argv, c_strings(environment).data());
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
