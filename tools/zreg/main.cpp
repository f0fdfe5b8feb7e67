// zreg: the registry tool for people and installers. main only turns argv
// into a vector, calls the parser and the runner, and prints one line.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/zreg/zreg_command.h"
#include "tools/zreg/zreg_run.h"

namespace {

// One line on stderr, exit status 1: what installers and people both expect.
int fail(const std::string& reason) {
    std::fprintf(stderr, "zreg: %s\n", reason.c_str());
    return 1;
}

// Asks on the terminal; without one (a script, a pipe) nobody can answer.
std::optional<bool> ask_terminal(const std::string& question) {
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    std::fputs(question.c_str(), stdout);
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

bool wants_help(const std::vector<std::string>& args) {
    return args.size() == 1 && (args[0] == "/?" || args[0] == "-?" || args[0] == "-h" || args[0] == "--help");
}

}  // namespace

int main(int argc, char** argv) try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (wants_help(args)) {
        std::fputs(zreg_usage(), stdout);
        return 0;
    }

    const auto command = parse_command(args);
    if (!command.ok()) {
        fail(command.error());
        std::fputs(zreg_usage(), stderr);
        return 1;
    }

    const auto done = run_command(command.value(), stdout, ask_terminal);
    if (!done.ok())
        return fail(done.error());
    return 0;
} catch (const std::exception& e) {
    // Only library code throws; report it the same way.
    return fail(e.what());
}
