#include "platform/process/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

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
class spawn_attributes {
public:
    explicit spawn_attributes(bool new_process_group) {
        ::posix_spawnattr_init(&attr_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attr_, &none);
        ::posix_spawnattr_setsigdefault(&attr_, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (new_process_group) {
            ::posix_spawnattr_setpgroup(&attr_, 0);  // 0: the child's own pid
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        ::posix_spawnattr_setflags(&attr_, flags);
    }
    ~spawn_attributes() { ::posix_spawnattr_destroy(&attr_); }
    spawn_attributes(const spawn_attributes&) = delete;
    spawn_attributes& operator=(const spawn_attributes&) = delete;

    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

// The child's standard input, output and error, when they are not ours.
// dup2 leaves the copy without close-on-exec, so a descriptor opened with
// it reaches this child and no other one started at the same time.
class file_actions {
public:
    file_actions(int stdin_fd, int stdout_fd, int stderr_fd) {
        ::posix_spawn_file_actions_init(&actions_);
        if (stdin_fd >= 0)
            ::posix_spawn_file_actions_adddup2(&actions_, stdin_fd, 0);
        if (stdout_fd >= 0)
            ::posix_spawn_file_actions_adddup2(&actions_, stdout_fd, 1);
        if (stderr_fd >= 0)
            ::posix_spawn_file_actions_adddup2(&actions_, stderr_fd, 2);
    }
    ~file_actions() { ::posix_spawn_file_actions_destroy(&actions_); }
    file_actions(const file_actions&) = delete;
    file_actions& operator=(const file_actions&) = delete;

    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

result<pid_t> spawn_with(const std::vector<std::string>& argv, char* const* environment, const spawn_options& options) {
    if (argv.empty())
        return sys_error{"posix_spawn", EINVAL, {}};
    std::vector<char*> args = c_strings(argv);
    const spawn_attributes attributes(options.new_process_group);
    const file_actions actions(options.stdin_fd, options.stdout_fd, options.stderr_fd);
    pid_t pid = 0;
    // Returns the error number rather than setting errno; glibc also reports
    // a failed exec here (ENOENT, EACCES, E2BIG) instead of a child exiting
    // with 127.
    std::vector<char*> chosen_environment;
    if (options.environment) {
        chosen_environment = c_strings(*options.environment);
        environment = chosen_environment.data();
    }
    if (int rc = ::posix_spawn(&pid, args[0], actions.get(), attributes.get(), args.data(), environment))
        return sys_error{"posix_spawn(" + argv[0] + ")", rc, {}};
    return pid;
}

// Linux keeps the nice value per thread, and a child inherits the value of
// the thread that starts it. Starting the child from a short-lived thread
// that has lowered only its own priority gives the child (and all it
// starts) the lower priority from its first instruction, which setpriority
// on the child after the start could not: it may have started others by
// then. Our own threads keep their priority.
result<pid_t> spawn_niced(const std::vector<std::string>& argv, const spawn_options& options) {
    std::optional<result<pid_t>> started;
    std::thread starter;
    try {
        starter = std::thread([&] {
            errno = 0;
            const int current = ::getpriority(PRIO_PROCESS, 0);  // this thread's own value
            if (current == -1 && errno != 0) {
                started.emplace(last_error("getpriority"));
                return;
            }
            const int lowered = current + options.nice_increment;
            if (::setpriority(PRIO_PROCESS, 0, lowered) < 0) {
                started.emplace(last_error("setpriority(" + std::to_string(lowered) + ")"));
                return;
            }
            started.emplace(spawn_with(argv, environ, options));
        });
    } catch (const std::system_error& e) {
        return sys_error{"std::thread", e.code().value(), {}};
    }
    starter.join();
    return std::move(*started);
}

}  // namespace

result<pid_t> spawn(const std::vector<std::string>& argv) {
    return spawn_with(argv, environ, {});
}

result<pid_t> spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    return spawn_with(argv, c_strings(environment).data(), {});
}

result<pid_t> spawn(const std::vector<std::string>& argv, const spawn_options& options) {
    if (options.nice_increment != 0)
        return spawn_niced(argv, options);
    return spawn_with(argv, environ, options);
}

std::vector<std::string> environment_with(const std::string& variable) {
    const std::string prefix = variable.substr(0, variable.find('=') + 1);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with(prefix))
            environment.emplace_back(*entry);
    }
    environment.push_back(variable);
    return environment;
}

result<void> spawn_unwaited(const std::vector<std::string>& argv, const spawn_options& options) {
    const auto pid = spawn(argv, options);
    if (!pid.ok())
        return pid.error();
    // The collecting thread only blocks in waitpid; nothing of ours is
    // touched, so it may still be waiting when the process exits.
    std::thread([child = pid.value()] { (void)wait_for_exit(child); }).detach();
    return {};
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

std::string exit_text(int status) {
    if (status > 128 && status < 128 + NSIG)
        return "killed by signal " + std::to_string(status - 128);
    return "exit status " + std::to_string(status);
}

std::string ending_text(int status) {
    if (status > 128 && status < 128 + NSIG)
        return "ended (" + exit_text(status) + ")";
    return "ended with status " + std::to_string(status);
}

result<void> kill_process_group(pid_t pgid) {
    if (pgid <= 1)  // kill(0) or kill(-1) would reach our own group or everyone
        return sys_error{"kill(-" + std::to_string(pgid) + ")", EINVAL, {}};
    if (::kill(-pgid, SIGKILL) < 0 && errno != ESRCH)
        return last_error("kill(-" + std::to_string(pgid) + ")");
    return {};
}

}  // namespace platform
