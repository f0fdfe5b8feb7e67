/*
 * Checks that bubblewrap exists and can really build a sandbox, by running /bin/echo inside one
 * made through platform::sandboxed_argv and comparing what it prints. A temporary folder with
 * "profile" and "out" subfolders gives the sandbox something to bind. The sandboxed command is
 * wrapped in a shell that merges standard error into the output. Each stage that fails (no
 * program, no folder, no run, wrong output) returns its own finding with a fix command.
 */
#include <chrono>
#include <filesystem>
#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"
#include "platform/folder/temp_folder.h"
#include "platform/process/program_output.h"
#include "platform/sandbox/sandbox.h"
#include "suite/conversion/convert_policy.h"

namespace {

constexpr char subject[] = "sandbox";

std::string first_line(const std::string& text) {
    // With no newline, find gives npos and substr keeps the whole text; an empty text stays empty.
    return text.substr(0, text.find('\n'));
}

}  // namespace

finding check_sandbox() {
    const std::string bwrap = sandbox_program();
    if (!std::filesystem::exists(bwrap))
        return wrong(subject, bwrap + " is missing: no document can be converted", "apt-get install bubblewrap");
    // A folder of this check's own, with the profile and output folders a
    // sandbox binds, removed at the end.
    auto made = platform::temp_folder::create_in_user_temp("doctor-");
    if (!made.ok())
        return wrong(subject, "no folder to try the sandbox in: " + made.error().text(), "ZeltGateWay doctor");
    const platform::temp_folder scratch = std::move(made.value());
    const std::string folder = scratch.path();
    std::error_code error;
    std::filesystem::create_directories(folder + "/profile", error);
    std::filesystem::create_directories(folder + "/out", error);
    if (error)
        return wrong(subject, "no folder to try the sandbox in: " + error.message(), "ZeltGateWay doctor");
    // As drennet starts LibreOffice; bwrap's own reason comes on standard
    // error, which the shell hands on with the program's output.
    const std::vector<std::string> sandboxed = platform::sandboxed_argv(
        bwrap, {.profile = folder + "/profile", .document = {}, .output = folder + "/out", .read_only = {}},
        {"/bin/echo", "sandboxed"});
    // "sh" fills $0, so "$@" expands to exactly the sandboxed words; exec replaces the shell, so
    // the status seen is that of the sandboxed program.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"};
    argv.insert(argv.end(), sandboxed.begin(), sandboxed.end());
    // A start failure or the thirty-second limit comes back as a not-ok result rather than as a
    // status.
    const auto run = platform::run_for_output(argv, std::chrono::seconds(30));
    if (!run.ok())
        return wrong(subject, bwrap + " does not run (" + run.error().text() + "): no document can be converted",
                     "apt-get install --reinstall bubblewrap");
    // Both a zero status and exactly "sandboxed\n" are needed; any bwrap message lands in the
    // text, fails the comparison, and its first line is quoted in the finding.
    if (run.value().status != 0 || run.value().text != "sandboxed\n")
        return wrong(
            subject,
            bwrap + " cannot make a sandbox (" + first_line(run.value().text) + "): no document can be converted",
            "sysctl -w kernel.unprivileged_userns_clone=1");
    return in_order(subject, "documents convert with no network and none of your files (" + bwrap + ")");
}
