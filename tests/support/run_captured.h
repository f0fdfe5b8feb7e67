#pragma once

// For tests: runs a real program with stdin from /dev/null (so it has no
// terminal) or from the file or terminal at `stdin_path`, and collects what
// it writes to stdout and stderr, through files in a folder the test owns.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/read_whole_file.h"

extern char** environ;

struct captured_run {
    int status = -1;  // exit status; -1 when it could not start or did not exit
    std::string out;
    std::string err;
};

inline captured_run run_captured(std::vector<std::string> argv, const std::string& scratch_dir,
                                 const std::string& stdin_path = "/dev/null") {
    const std::string out_path = scratch_dir + "/stdout";
    const std::string err_path = scratch_dir + "/stderr";
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    captured_run result;
    if (rc != 0)
        return result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_whole_file(out_path);
    result.err = read_whole_file(err_path);
    return result;
}
