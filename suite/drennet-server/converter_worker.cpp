#include "suite/drennet-server/converter_worker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include "platform/filesystem/filesystem.h"
#include "platform/poll/wait_readable.h"
#include "platform/process/process.h"
#include "platform/process/process_memory.h"
#include "platform/sandbox/sandbox.h"
#include "suite/conversion/converter_kinds.h"
#include "suite/conversion/last_said.h"
#include "suite/conversion/office_format.h"
#include "suite/conversion/office_pdf.h"
#include "suite/conversion/profile_template.h"
#include "suite/conversion/temp_space.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// How often a conversion's memory is looked at.
constexpr auto memory_check_interval = 100ms;
// How long a worker asked to end may take before it is killed.
constexpr auto end_grace = 2s;

// bwrap ends with 128 + the signal that killed what it ran.
std::string how_it_ended(int status) {
    return platform::exit_text(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
}

// Empties `folder` for the next document. The folder itself stays: the
// sandbox shows the worker this very folder, not one made anew.
platform::result<void> empty_folder(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        fs::remove_all(entry.path(), error);
        if (error)
            return platform::sys_error{"remove(" + entry.path().string() + ")", error.value(), {}};
    }
    if (error)
        return platform::sys_error{"opendir(" + folder + ")", error.value(), {}};
    return {};
}

}  // namespace

platform::result<std::unique_ptr<converter_worker>, std::string> converter_worker::start(const launch& how,
                                                                                         const std::string& place) {
    auto started = start_in(how, place);
    if (started.ok())
        return started;
    // Nothing of a worker that did not start is of use; a full disk must
    // not fill up further with each try.
    std::error_code ignored;
    fs::remove_all(place, ignored);
    if (std::string shortage = temp_space_shortage(); !shortage.empty())
        return shortage;
    return started;
}

platform::result<std::unique_ptr<converter_worker>, std::string> converter_worker::start_in(const launch& how,
                                                                                            const std::string& place) {
    if (::mkdir(place.c_str(), 0700) < 0)
        return platform::last_error("mkdir(" + place + ")").text();
    // The sandbox shows each path at its own place: without links in it.
    auto resolved = platform::resolved_path(place);
    if (!resolved.ok())
        return resolved.error().text();
    const std::string& folder = resolved.value();
    const std::string profile = folder + "/profile";
    (void)seed_profile(profile);  // else the office builds one of its own
    for (const std::string& made : {folder + "/in", folder + "/out", profile})
        if (::mkdir(made.c_str(), 0700) < 0 && errno != EEXIST)
            return platform::last_error("mkdir(" + made + ")").text();
    const std::string log = folder + "/worker.log";
    platform::unique_fd messages(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!messages.valid())
        return platform::last_error("open(" + log + ")").text();
    auto ends = platform::seqpacket_connection::pair();
    if (!ends.ok())
        return ends.error().text();

    // The document only to read ("in"), the PDF to write ("out"), the
    // worker program's own folder to start it from, and Calc's user
    // interface files where the system's office lacks them.
    platform::sandbox_paths paths{.profile = profile,
                                  .document = folder + "/in",
                                  .output = folder + "/out",
                                  .read_only = {fs::path(how.program).parent_path().string()}};
    if (const auto calc_ui = calc_ui_files())
        paths.read_only_at.emplace_back(calc_ui->folder, calc_ui->place);
    const std::vector<std::string> argv = platform::sandboxed_argv(how.bwrap, paths, {how.program, profile});
    // A group of its own, so that killing it reaches whatever the office
    // started too.
    const auto pid = platform::spawn(argv, {.new_process_group = true,
                                            .stdin_fd = ends.value().second.fd(),
                                            .stdout_fd = messages.get(),
                                            .stderr_fd = messages.get()});
    if (!pid.ok())
        return "cannot start the worker: " + pid.error().text();
    auto process = platform::process_descriptor(pid.value());
    if (!process.ok()) {
        (void)platform::kill_process_group(pid.value());
        (void)platform::wait_for_exit(pid.value());
        return process.error().text();
    }
    std::unique_ptr<converter_worker> worker(
        new converter_worker(folder, pid.value(), std::move(process.value()), std::move(ends.value().first)));
    // Our copy of the worker's end goes, so that its end reads as end of file.
    ends.value().second = platform::seqpacket_connection::adopt(platform::unique_fd());

    std::vector<bool> ready;
    platform::wait_readable({worker->channel_.fd(), worker->process_.get()}, how.start_limit, ready);
    std::optional<std::string> said;
    if (ready[0]) {
        auto packet = worker->channel_.receive(converter_packet_limit, platform::seqpacket_connection::blocking::wait);
        if (packet.ok() && packet.value())
            said = *packet.value();
    }
    if (said == "ready")
        return worker;
    const std::string ended = worker->end();
    std::string why = "the worker did not start";
    if (said && said->starts_with(std::string("failed") + '\0'))
        why += ": " + said->substr(7);
    else if (!ready[0] && !ready[1])
        why += " within " + std::to_string(how.start_limit.count()) + " s";
    else if (!ended.empty())
        why += " (" + ended + ")";
    if (const std::string line = last_said(log); !line.empty())
        why += ": " + line;
    return why;
}

converter_worker::~converter_worker() {
    if (alive_) {
        // Asked first: a worker whose connection closes ends by itself.
        channel_ = platform::seqpacket_connection::adopt(platform::unique_fd());
        (void)platform::wait_until_ended(pid_, end_grace);
        end();
    }
    // A renewed worker's profile is hundreds of files: not to be kept
    // until the server ends.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string converter_worker::end() {
    (void)platform::kill_process_group(pid_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    alive_ = false;
    return how_it_ended(status);
}

void converter_worker::kill() const {
    (void)platform::kill_process_group(pid_);
}

uint64_t converter_worker::memory_bytes() const {
    return alive_ ? platform::process_tree_memory(pid_).value_or(0) : 0;  // a tree that ended uses nothing
}

drennet_outcome converter_worker::convert(const convert_request& request, int client_fd,
                                          const converter_settings& limits) {
    busy_ = true;
    const drennet_outcome outcome = watch(request, client_fd, limits);
    // The document's copy and its PDF go as soon as it is done with,
    // whatever became of it: nothing of it waits for the next document.
    (void)empty_folder(folder_ + "/in");
    (void)empty_folder(folder_ + "/out");
    ++jobs_;
    busy_ = false;
    return outcome;
}

drennet_outcome converter_worker::watch(const convert_request& request, int client_fd,
                                        const converter_settings& limits) {
    const std::string in = folder_ + "/in";
    const std::string out = folder_ + "/out";
    if (auto emptied = empty_folder(in); !emptied.ok())
        return {drennet_not_written, emptied.error().text()};
    if (auto emptied = empty_folder(out); !emptied.ok())
        return {drennet_not_written, emptied.error().text()};
    // The worker sees a copy under the document's own name (the office
    // goes by its extension), never the user's folders.
    const fs::path name = fs::path(request.source).filename();
    const std::string document = in + "/" + name.string();
    std::error_code error;
    if (!fs::copy_file(request.source, document, error))
        return {drennet_unreadable, "cannot read " + request.source + ": " + error.message()};
    const std::string pdf = out + "/" + name.stem().string() + ".pdf";
    if (auto sent = channel_.send(encode_convert_request({document, pdf})); !sent.ok())
        return {drennet_no_office, "LibreOffice stopped before " + request.source + " (" + end() + ")"};

    const auto deadline = clock_type::now() + limits.timeout;
    const uint64_t memory_limit = limits.memory_mib * 1024 * 1024;
    std::vector<bool> ready;
    // The first look at the memory comes at once, while the worker reads
    // the document: a short document would otherwise end before any look.
    for (auto wait = std::chrono::nanoseconds(0);; wait = memory_check_interval) {
        platform::wait_readable({channel_.fd(), process_.get(), client_fd}, wait, ready);
        if (ready[0]) {
            auto packet = channel_.receive(converter_packet_limit, platform::seqpacket_connection::blocking::wait);
            if (packet.ok() && packet.value()) {
                auto outcome = decode_outcome(*packet.value());
                if (!outcome)
                    return {drennet_no_office, "the worker's answer for " + request.source + " makes no sense"};
                // An office file that does not load is not what its name says,
                // as the cold road tells it.
                if (const office_format* format = office_format_of(request.source);
                    format && outcome->status == drennet_not_converted)
                    return {drennet_not_converted, not_valid_text(request.source, *format)};
                if (outcome->status == drennet_not_converted)
                    return {drennet_not_converted,
                            "LibreOffice could not read " + request.source + " (" + outcome->message + ")"};
                if (outcome->status != drennet_done)
                    return *outcome;
                break;
            }
        }
        if (ready[0] || ready[1])
            return {drennet_no_office, "LibreOffice stopped while converting " + request.source + " (" + end() + ")"};
        if (ready[2]) {
            end();  // nobody waits for this document any more
            return {drennet_no_office, "the caller gave up on " + request.source};
        }
        if (clock_type::now() > deadline) {
            end();
            return {drennet_no_office, "LibreOffice did not finish " + request.source + " within " +
                                           std::to_string(limits.timeout.count()) + " s"};
        }
        if (memory_bytes() > memory_limit) {
            end();
            return {drennet_not_converted,
                    name.string() + " used more than " + std::to_string(limits.memory_mib) + " MiB"};
        }
    }
    // The office may have been taken over by the document: only a regular
    // file it left goes out, copied, never renamed.
    struct stat left {};
    if (::lstat(pdf.c_str(), &left) < 0 && errno == ENOENT)
        return {drennet_not_converted, "LibreOffice could not read " + request.source};
    return take_office_pdf(pdf, request.source, request.output);
}
