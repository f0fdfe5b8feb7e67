#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"
#include "platform/folder/private_folder.h"
#include "platform/process/program_output.h"
#include "platform/sandbox/sandbox.h"
#include "suite/convert_policy/convert_policy.h"

namespace {

constexpr char subject[] = "sandbox";

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A folder of this check's own, with the profile and output folders a
// sandbox binds, removed with the object.
struct scratch_folder {
    std::string path;
    scratch_folder() {
        const auto temp = platform::user_temp_folder();
        std::string pattern = (temp.ok() ? temp.value() : std::string("/tmp/")) + "doctor-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~scratch_folder() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

finding check_sandbox() {
    const std::string bwrap = sandbox_program();
    if (!std::filesystem::exists(bwrap))
        return wrong(subject, bwrap + " is missing: no document can be converted", "apt-get install bubblewrap");
    const scratch_folder scratch;
    std::error_code error;
    std::filesystem::create_directories(scratch.path + "/profile", error);
    std::filesystem::create_directories(scratch.path + "/out", error);
    if (scratch.path.empty() || error)
        return wrong(subject, "no folder to try the sandbox in: " + error.message(), "ZeltGateWay doctor");
    // As drennet starts LibreOffice; bwrap's own reason comes on standard
    // error, which the shell hands on with the program's output.
    const std::vector<std::string> sandboxed = platform::sandboxed_argv(
        bwrap, {.profile = scratch.path + "/profile", .document = {}, .output = scratch.path + "/out", .read_only = {}},
        {"/bin/echo", "sandboxed"});
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"};
    argv.insert(argv.end(), sandboxed.begin(), sandboxed.end());
    const auto run = platform::run_for_output(argv, std::chrono::seconds(30));
    if (!run.ok())
        return wrong(subject, bwrap + " does not run (" + run.error().text() + "): no document can be converted",
                     "apt-get install --reinstall bubblewrap");
    if (run.value().status != 0 || run.value().text != "sandboxed\n")
        return wrong(
            subject,
            bwrap + " cannot make a sandbox (" + first_line(run.value().text) + "): no document can be converted",
            "sysctl -w kernel.unprivileged_userns_clone=1");
    return in_order(subject, "documents convert with no network and none of your files (" + bwrap + ")");
}
