#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "suite/drennet-server/converter_settings.h"
#include "suite/drennet-server/converter_worker.h"

// The server's workers: at most settings.workers at once, started as the
// documents waiting need them (the first at once, so that the first
// document finds the office started). A worker that died or was killed
// during its document, grew past the memory limit or reached
// settings.max_jobs documents is ended and a fresh one started in its
// place.
class worker_pool {
public:
    worker_pool(const converter_settings& settings, converter_worker::launch how, std::string folder);

    // Kills every worker, busy or not, for a server that is about to exit
    // without waiting for its conversions; no worker starts afterwards.
    void end_all();

    // Converts one document on the next free worker and hands the outcome
    // to `answer` as soon as it is known: looking at the worker for its next
    // document (its memory takes milliseconds to read) comes after.
    // `client_fd` becomes readable when the client hangs up (the worker is
    // then ended).
    void convert(const convert_request& request, int client_fd,
                 const std::function<void(const drennet_outcome&)>& answer);

    // What `drennet /status` prints: a line for the server (workers,
    // documents done, memory of all its processes), then one per worker.
    std::string status() const;

private:
    // Asks the launcher for one more worker; the caller holds the lock and
    // has counted it in starting_.
    void start_worker();
    // The launcher: starts the workers asked for, one after the other, for
    // the life of the server. The sandbox kills a worker when the thread
    // that started it ends (the kernel's parent-death signal follows the
    // thread), so all workers start from this one thread that never ends.
    void launch_workers();
    // Takes back a worker after its document, or replaces it when it is
    // dead or past `limits`.
    void give_back(std::unique_ptr<converter_worker> worker, const converter_settings& limits);

    const converter_settings settings_;
    const converter_worker::launch how_;
    const std::string folder_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<converter_worker>> idle_;
    std::vector<converter_worker*> busy_;  // owned by the thread converting on it
    unsigned starting_ = 0;                // asked for or starting
    unsigned to_launch_ = 0;               // asked for, not yet taken by the launcher
    unsigned waiting_ = 0;
    unsigned started_ = 0;       // ever: names the workers' folders
    unsigned documents_ = 0;     // done by all workers, ever
    std::string start_failure_;  // why the last start failed, while no worker runs
    bool stopping_ = false;
};
