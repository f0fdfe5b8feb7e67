/*
 * Runs a program with standard output and error redirected into two pipes whose read ends the
 * object keeps. read_some polls both pipes, appends what arrives to output_ or errors_, and closes
 * each pipe at its end; next_output_line and finish both drive it. finish reaps the child and
 * clears pid_, so the destructor only kills and reaps a child still unreaped.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The pointers point into the given strings, so these must outlive the vector; the trailing null
// ends the list as posix_spawn requires.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

program_run::program_run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         std::chrono::milliseconds safety_net)
    : safety_net_(safety_net) {
    int out[2];
    int err[2];
    // On a failed pipe pid_ stays -1, so started() reports false.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    out_.reset(out[0]);
    // The parent's write ends close when the constructor returns, so the pipes reach their end
    // once the child exits. Because of O_CLOEXEC, the child keeps only the copies dup2 makes.
    const platform::unique_fd out_write(out[1]);
    if (::pipe2(err, O_CLOEXEC) != 0)
        return;
    err_.reset(err[0]);
    const platform::unique_fd err_write(err[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
    auto args = c_strings(argv);
    auto env = c_strings(environment);
    // args[0] is used as a path; no PATH search takes place.
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

program_run::~program_run() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool program_run::read_some() {
    pollfd fds[2] = {{out_.get(), POLLIN, 0}, {err_.get(), POLLIN, 0}};
    if (!out_.valid() && !err_.valid())
        return false;
    // The safety net bounds each wait for data, not the whole run.
    const int ready = ::poll(fds, 2, static_cast<int>(safety_net_.count()));
    if (ready <= 0) {
        if (ready == 0 && pid_ > 0)
            ::kill(pid_, SIGKILL);  // hung: the test fails on what it got
        // Only an interrupted poll asks the caller to try again.
        return ready < 0 && errno == EINTR;
    }
    platform::unique_fd* fds_owned[2] = {&out_, &err_};
    std::string* targets[2] = {&output_, &errors_};
    for (int i = 0; i < 2; ++i) {
        if (!fds[i].revents)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds_owned[i]->get(), buffer, sizeof buffer);
        if (n > 0) {
            targets[i]->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // End of file or a real read error closes that pipe for good.
            fds_owned[i]->reset();
        }
    }
    return true;
}

std::string program_run::next_output_line() {
    for (;;) {
        const size_t end = output_.find('\n', consumed_);
        if (end != std::string::npos) {
            std::string line = output_.substr(consumed_, end - consumed_);
            consumed_ = end + 1;
            return line;
        }
        // Stops only when standard output is closed or read_some gives up; data read from standard
        // error alone keeps the loop going.
        if (!out_.valid() || !read_some())
            return {};
    }
}

void program_run::send_signal(int signal) const {
    if (pid_ > 0)
        ::kill(pid_, signal);
}

int program_run::finish() {
    while (read_some()) {
    }
    if (pid_ <= 0)
        return -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    pid_ = -1;
    // A signal maps past 128, so a run killed by SIGKILL (9) returns 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
