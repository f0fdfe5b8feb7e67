#include "suite/drennet-server/worker_pool.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/process/process_memory.h"

worker_pool::worker_pool(const converter_settings& settings, converter_worker::launch how, std::string folder)
    : settings_(settings), how_(std::move(how)), folder_(std::move(folder)) {
    std::thread([this] { launch_workers(); }).detach();
    std::lock_guard lock(mutex_);
    ++starting_;
    start_worker();
}

void worker_pool::end_all() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const converter_worker* worker : busy_)
        worker->kill();
    for (const auto& worker : idle_)
        worker->kill();
}

void worker_pool::start_worker() {
    ++to_launch_;
    changed_.notify_all();
}

void worker_pool::launch_workers() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return to_launch_ > 0; });
        --to_launch_;
        const std::string folder = folder_ + "/worker-" + std::to_string(++started_);
        lock.unlock();
        auto started = converter_worker::start(how_, folder);
        lock.lock();
        --starting_;
        if (started.ok() && stopping_) {
            started.value()->kill();
        } else if (started.ok()) {
            start_failure_.clear();
            idle_.push_back(std::move(started.value()));
        } else {
            start_failure_ = started.error();
        }
        changed_.notify_all();
    }
}

void worker_pool::convert(const convert_request& request, int client_fd,
                          const std::function<void(const drennet_outcome&)>& answer) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    for (;;) {
        if (!idle_.empty())
            break;
        const unsigned running = static_cast<unsigned>(idle_.size() + busy_.size()) + starting_;
        // While the first office starts, a second would only halve the
        // machine for both; later ones start from its profile, in seconds.
        const bool one_runs = !idle_.empty() || !busy_.empty();
        if (running < settings_.workers && waiting_ > starting_ && (one_runs || starting_ == 0)) {
            ++starting_;
            start_worker();
            continue;
        }
        // With no worker running and none starting, a failed start is the
        // answer for every document waiting.
        if (running == 0 && !start_failure_.empty()) {
            --waiting_;
            const std::string failure = start_failure_;
            lock.unlock();
            answer({drennet_no_office, "LibreOffice did not start for " + request.source + ": " + failure});
            return;
        }
        changed_.wait(lock);
    }
    --waiting_;
    std::unique_ptr<converter_worker> worker = std::move(idle_.back());
    idle_.pop_back();
    busy_.push_back(worker.get());
    lock.unlock();

    // The limits as they are set now: a changed time-out or memory limit
    // holds from the next document on, without a new server.
    const converter_settings limits = read_converter_settings();
    const drennet_outcome outcome = worker->convert(request, client_fd, limits);
    {
        std::lock_guard counted(mutex_);  // counted before anyone hears of it
        ++documents_;
    }
    answer(outcome);
    give_back(std::move(worker), limits);
}

void worker_pool::give_back(std::unique_ptr<converter_worker> worker, const converter_settings& limits) {
    const bool keep = worker->alive() && worker->jobs() < limits.max_jobs &&
                      worker->memory_bytes() <= limits.memory_mib * 1024 * 1024;
    std::unique_lock lock(mutex_);
    busy_.erase(std::find(busy_.begin(), busy_.end(), worker.get()));
    if (keep) {
        idle_.push_back(std::move(worker));
    } else {
        // The replacement starts now, so the next document finds it ready.
        ++starting_;
        start_worker();
        // A worker asked to end may take a moment: not on the way of the
        // answer to this document.
        std::thread([retired = std::move(worker)]() mutable { retired.reset(); }).detach();
    }
    changed_.notify_all();
}

std::string worker_pool::status() const {
    std::lock_guard lock(mutex_);
    const size_t workers = busy_.size() + idle_.size();
    std::string text = "drennet-server " + std::to_string(::getpid()) + ": " + std::to_string(workers) + " worker" +
                       (workers == 1 ? "" : "s") + ", " + std::to_string(documents_) + " documents done, " +
                       std::to_string(platform::process_tree_memory(::getpid()).value_or(0) / (1024 * 1024)) + " MiB in all\n";
    auto line = [&](const converter_worker& worker) {
        text += "worker " + std::to_string(worker.pid()) + ": " + (worker.busy() ? "converting" : "ready") + ", " +
                std::to_string(worker.jobs()) + " documents, " + std::to_string(worker.memory_bytes() / (1024 * 1024)) +
                " MiB\n";
    };
    for (const auto* worker : busy_)
        line(*worker);
    for (const auto& worker : idle_)
        line(*worker);
    if (starting_ > 0)
        text += std::to_string(starting_) + " worker" + (starting_ == 1 ? "" : "s") + " starting\n";
    return text;
}
