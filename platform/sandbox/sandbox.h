#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// What a sandboxed program may touch besides the system's read-only parts.
// Paths are absolute and without symbolic links (the caller resolves
// them); inside the sandbox each one keeps its path.
struct sandbox_paths {
    std::string profile;                 // read-write; also the program's HOME
    std::string document = {};           // read-only; empty for none
    std::string output;                  // read-write; the program starts in it
    std::vector<std::string> read_only = {};  // further files or folders to read, e.g. a program outside /usr
    // Folders to read at another place inside ({folder, place}), over what
    // the system has there: parts a program needs that the system lacks.
    std::vector<std::pair<std::string, std::string>> read_only_at = {};
};

// The argument vector that runs `argv` under bubblewrap (`bwrap`, the
// program's path) with no network at all (a network namespace of its own),
// a PID namespace of its own, killed when the process that starts bwrap
// dies, no capabilities and a session of its own (no way back to our
// terminal). It sees read-only /usr, the few /etc files fonts and the
// office read, the fonts' cache, a private /proc, /dev and /tmp, and the
// paths of `paths`: nothing of the user's home or of the host's /tmp. Its
// environment holds PATH, HOME (the profile), TMPDIR and the locale
// variables (LANG, LANGUAGE, LC_*) that this process has, nothing else.
//
//   auto argv = platform::sandboxed_argv("/usr/bin/bwrap",
//       {.profile = work + "/profile", .document = source, .output = work + "/out"},
//       {"/usr/bin/soffice", "--headless", ...});
//   auto pid = platform::spawn(argv);
//
// bwrap reports its own failures (no namespaces allowed, a path missing) on
// standard error in lines that begin with "bwrap: ", and exits with 1.
// "Ended with its parent" is the kernel's parent-death signal, which comes
// when the *thread* that started bwrap ends: start it from a thread that
// lives as long as the sandbox should (not from a short-lived one).
std::vector<std::string> sandboxed_argv(const std::string& bwrap, const sandbox_paths& paths,
                                        const std::vector<std::string>& argv);

// The whole environment ("NAME=value" strings) that a sandboxed program
// gets, with `home` as its HOME: whoever runs the same program outside
// the sandbox with it sees it behave as inside, whatever PATH they have.
std::vector<std::string> sandbox_environment(const std::string& home);

}  // namespace platform
