#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fd/unique_fd.h"
#include "platform/result/result.h"
#include "platform/seqpacket/seqpacket.h"
#include "suite/conversion/converter_protocol.h"
#include "suite/conversion/converter_settings.h"

// One worker of the resident converter as the server sees it: a
// drennet-worker process (one LibreOfficeKit instance) in a folder of its
// own, with its profile, the document it converts ("in/", which it may
// only read) and the PDF it writes ("out/"). One document at a time.
class converter_worker {
public:
    // How workers are started: in the sandbox of every office run (no
    // network, nothing of the user's files but the worker's own folder),
    // and the limit for the office's start.
    struct launch {
        std::string bwrap = "/usr/bin/bwrap";
        std::string program;  // drennet-worker; its folder is readable inside
        std::chrono::seconds start_limit{300};
    };

    // Starts a worker in the folder `place` (made here) and waits until its
    // office has started; why not, in one line ("no space left in the
    // temporary folder ..." when that is why), with the folder removed.
    static platform::result<std::unique_ptr<converter_worker>, std::string> start(const launch& how,
                                                                                  const std::string& place);

    // Ends the worker (it is asked first, then killed) and removes its
    // folder.
    ~converter_worker();

    // Converts `request.source` to a PDF at `request.output`. The worker is
    // killed when it passes the time-out or the memory limit, when it dies
    // meanwhile, or when the client (`client_fd`, readable when it hangs
    // up) gives up; alive() then says so.
    drennet_outcome convert(const convert_request& request, int client_fd, const converter_settings& limits);

    // Kills the worker and all it started without collecting it: for a
    // server that exits now.
    void kill() const;

    bool alive() const { return alive_; }
    bool busy() const { return busy_; }
    unsigned jobs() const { return jobs_; }
    pid_t pid() const { return pid_; }
    // Resident memory of the worker and all it started.
    uint64_t memory_bytes() const;

private:
    converter_worker(std::string folder, pid_t pid, platform::unique_fd process, platform::seqpacket_connection channel)
        : folder_(std::move(folder)), pid_(pid), process_(std::move(process)), channel_(std::move(channel)) {}

    static platform::result<std::unique_ptr<converter_worker>, std::string> start_in(const launch& how,
                                                                                     const std::string& place);
    // Kills the worker's process group and collects it; the reason it had
    // already ended, if it had ("killed by signal 9").
    std::string end();
    drennet_outcome watch(const convert_request& request, int client_fd, const converter_settings& limits);

    std::string folder_;
    pid_t pid_ = -1;
    platform::unique_fd process_;  // pidfd: readable once the worker has ended
    platform::seqpacket_connection channel_;
    std::atomic<bool> alive_{true};
    std::atomic<bool> busy_{false};
    std::atomic<unsigned> jobs_{0};
};
