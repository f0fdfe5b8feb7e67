// zdms: the local document library's tool for people and scripts. main only
// turns argv into a vector, calls the parser and the runner, and prints.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/text/escape_controls.h"
#include "tools/zdms/zdms_command.h"
#include "tools/zdms/zdms_run.h"

namespace {

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

int fail(const std::string& reason, int status) {
    std::fprintf(stderr, "zdms: %s\n", platform::escape_controls(reason).c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
        std::fputs(zdms_usage(), stdout);
        return 0;
    }
    const auto command = parse_zdms_command(args);
    if (!command.ok()) {
        fail(command.error(), exit_usage);
        std::fputs(zdms_usage(), stderr);
        return exit_usage;
    }
    const auto done = run_zdms(command.value(), stdout);
    if (!done.ok())
        return fail(done.error(), exit_failure);
    return 0;
} catch (const std::exception& e) {
    // Only library code throws (memory running out); report it the same way.
    return fail(e.what(), exit_failure);
}
