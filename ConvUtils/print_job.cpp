#include "ConvUtils/print_job.h"

#include <fcntl.h>

#include <fstream>
#include <utility>

#include "platform/fd/unique_fd.h"
#include "platform/filesystem/filesystem.h"
#include "platform/folder/private_folder.h"
#include "platform/process/process.h"
#include "platform/process/process_watch.h"
#include "platform/tempfile/temp_file.h"

namespace {


// The print program's exit statuses that say why.
constexpr int unreadable_status = 2;
constexpr int not_converted_status = 3;
constexpr int not_written_status = 4;
constexpr int no_office_status = 5;

}  // namespace

platform::result<std::string> converter_program_path(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    auto folder = platform::own_program_folder();
    if (!folder.ok())
        return folder.error();
    return folder.value() + "/" + program;
}

namespace {

// A file in the per-user temporary folder that takes the print program's
// standard error, so its one-line reason can be passed on.
struct error_capture {
    platform::temp_file file;
    platform::unique_fd fd;  // -1 when there is none: the program then writes to ours

    error_capture() {
        const auto folder = platform::user_temp_folder();
        if (!folder.ok())
            return;
        auto made = platform::temp_file::create(folder.value(), "drennet-", ".err");
        if (!made.ok())
            return;
        file = std::move(made.value());
        fd.reset(::open(file.path().c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    }

    // The first line the program wrote, or "".
    std::string first_line() const {
        std::ifstream in(file.path());
        std::string line;
        std::getline(in, line);
        return line;
    }
};

}  // namespace

print_job::print_job(std::vector<std::string> argv) : argv_(std::move(argv)) {}

print_job::outcome print_job::run(std::chrono::seconds limit, uint64_t memory_bytes) {
    outcome result;
    result.limit = limit;
    auto program = converter_program_path(argv_.front());
    if (!program.ok()) {
        result.message = program.error().text();
        return result;
    }
    argv_.front() = program.value();
    const error_capture errors;
    pid_t pid = 0;
    {
        const std::lock_guard lock(mutex_);
        if (cancelled_) {
            result.how = ending::cancelled;
            return result;
        }
        const auto started = platform::spawn(
            argv_, {.new_process_group = true, .nice_increment = below_normal_nice, .stderr_fd = errors.fd.get()});
        if (!started.ok()) {
            result.message = started.error().text();
            return result;
        }
        pid = pid_ = started.value();
    }
    const auto ended = platform::watch_process(pid, {.memory_bytes = memory_bytes, .time = limit});
    const std::lock_guard lock(mutex_);
    // Whatever is left of the program's group goes now, after an end in
    // time too: a hung office process must never outlive its conversion.
    // The program is not collected yet, so its group id is still its own.
    if (auto killed = platform::kill_process_group(pid); !killed.ok())
        result.cleanup_failure = killed.error().text();
    const auto status = platform::wait_for_exit(pid);
    pid_ = 0;  // collected: its id may belong to another process from now on
    if (cancelled_) {
        result.how = ending::cancelled;
        return result;
    }
    if (!ended.ok() || !status.ok()) {
        result.message = (!ended.ok() ? ended.error() : status.error()).text();
        return result;
    }
    if (ended.value() != platform::watch_end::ended) {
        result.how = ended.value() == platform::watch_end::over_time ? ending::timed_out : ending::over_memory;
        return result;
    }
    result.status = status.value();
    result.how = result.status == 0 ? ending::converted : ending::failed;
    if (result.how == ending::failed)
        result.message = errors.first_line();
    return result;
}

void print_job::cancel() {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    // Only while not yet collected: then the group id is still the program's.
    if (pid_ != 0)
        (void)platform::kill_process_group(pid_);  // run() kills the group again and reports a failure
}

std::string failure_cause(const print_job::outcome& outcome) {
    using ending = print_job::ending;
    switch (outcome.how) {
        case ending::converted:
            return {};
        case ending::cancelled:
            return "cancelled";
        case ending::timed_out:
            return "took longer than " + std::to_string(outcome.limit.count()) +
                   " s to convert (the setting ConvertTimeoutSeconds allows more)";
        case ending::over_memory:
            return "needed more memory than the setting ConvertMemoryMiB allows";
        case ending::broken:
            return "the print program drennet could not run: " + outcome.message + " (run ZeltGateWay doctor)";
        case ending::failed:
            break;
    }
    std::string cause;
    switch (outcome.status) {
        case unreadable_status:
            cause = "the file cannot be read";
            break;
        case not_converted_status:
            cause = "LibreOffice could not convert it";
            break;
        case not_written_status:
            cause = "the PDF could not be written";
            break;
        case no_office_status:
            cause = "LibreOffice is missing or failed (run ZeltGateWay doctor)";
            break;
        default:
            cause = outcome.status > 128 ? "the print program drennet " + platform::ending_text(outcome.status)
                                         : "the print program drennet failed with status " + std::to_string(outcome.status);
            break;
    }
    return cause;
}
