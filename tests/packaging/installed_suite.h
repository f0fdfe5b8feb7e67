#pragma once

// For tests: the suite as `cmake --install` lays it out, installed once per
// test program into a fresh DESTDIR of its own (removed at exit), and the
// means to run what was installed with an environment that names nothing
// of the build tree.

#include <string>
#include <vector>

// The staged install: `destdir` holds the whole tree, `folder` is the
// install folder inside it (no final '/').
struct installed_suite {
    std::string destdir;
    std::string folder;

    // Installs on the first call; every later call returns the same tree.
    // An install that failed gives empty paths (and a failed expectation).
    static const installed_suite& get();

    // A file of the staged tree by its absolute path on the target machine
    // ("/usr/local/bin/zreg").
    std::string staged(const std::string& target_path) const { return destdir + target_path; }
};

// What a finished program did.
struct finished_run {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] an absolute path) with exactly `environment` and
// waits for it.
finished_run run_program(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

// The environment of a person's shell on a machine without the build tree:
// PATH holds only the system's folders, HOME is `home`.
std::vector<std::string> plain_environment(const std::string& home);
