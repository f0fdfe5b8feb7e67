#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "suite/conversion/converter_settings.h"
#include "suite/drennet-server/converter_worker.h"

// The server's workers: at most settings.workers at once, started as the
// documents waiting need them (the first at once, so that the first
// document finds the office started; more side by side while documents
// wait). A worker that died or was killed during its document or grew past
// the memory limit is ended and a fresh one started in its place. One that
// reached settings.max_jobs documents keeps converting until its successor
// has started, so that no document waits for an office's start.
//
// After three failed starts in a row no worker starts for a while: the
// documents waiting, and those that come meanwhile, get the last start's
// cause instead of waiting for a worker that cannot start.
class worker_pool {
public:
    worker_pool(const converter_settings& settings, converter_worker::launch how, std::string folder);

    // Kills every worker, busy or not, for a server that is about to exit
    // without waiting for its conversions; no worker starts afterwards.
    void end_all();

    // Converts one document on the next free worker and hands the outcome
    // to `answer` as soon as it is known: looking at the worker for its next
    // document (its memory takes milliseconds to read) comes after.
    // `client_fd` becomes readable when the client hangs up: a document
    // nobody waits for any more leaves the queue, or its worker is ended.
    void convert(const convert_request& request, int client_fd,
                 const std::function<void(const drennet_outcome&)>& answer);

    // What `drennet /status` prints: a line for the server (workers,
    // documents done, memory of all its processes), then one per worker.
    std::string status() const;

private:
    using clock_type = std::chrono::steady_clock;

    // Asks a launcher for one more worker; the caller holds the lock.
    void start_worker();
    // A launcher: starts the workers asked for, one at a time, for the life
    // of the server. The sandbox kills a worker when the thread that
    // started it ends (the kernel's parent-death signal follows the
    // thread), so launchers are threads that never end; there is one per
    // worker and one for a successor, so workers start side by side.
    void launch_workers();
    // Files a started worker, or the failure of a start; the caller holds
    // the lock.
    void started(platform::result<std::unique_ptr<converter_worker>, std::string> outcome);
    // Takes back a worker after its document, or replaces it when it is
    // dead or past `limits`.
    void give_back(std::unique_ptr<converter_worker> worker, const converter_settings& limits);
    // Workers that count against settings.workers: those started or
    // starting, less those that only wait for their successor.
    unsigned counted() const;
    // Whether starts are given up now (and no longer, once the pause is over).
    bool starts_given_up();

    const converter_settings settings_;
    const converter_worker::launch how_;
    const std::string folder_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<converter_worker>> idle_;
    std::vector<converter_worker*> busy_;     // owned by the thread converting on it
    std::vector<converter_worker*> due_;      // past max_jobs: ended once a successor has started
    std::vector<converter_worker*> retired_;  // busy, to end after their document
    unsigned starting_ = 0;                   // asked for or starting
    unsigned to_launch_ = 0;                  // asked for, not yet taken by a launcher
    unsigned waiting_ = 0;
    unsigned started_ = 0;       // ever: names the workers' folders
    unsigned documents_ = 0;     // done by all workers, ever
    unsigned failed_in_row_ = 0;
    std::string start_failure_;  // why the last start failed
    clock_type::time_point gave_up_at_{};
    bool given_up_ = false;
    bool stopping_ = false;
};
