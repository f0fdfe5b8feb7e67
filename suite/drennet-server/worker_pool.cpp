#include "suite/drennet-server/worker_pool.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/poll/wait_readable.h"
#include "platform/process/process_memory.h"

namespace {

using namespace std::chrono_literals;

// Starts that fail this often in a row fail alike the next time too (a
// full disk, a missing office): the documents get the cause instead.
constexpr unsigned failed_starts_limit = 3;
// How long documents get that cause at once before starts are tried again.
constexpr auto start_pause = 30s;
// How often a document waiting for a worker looks whether its client is
// still there.
constexpr auto client_check_interval = 200ms;

bool hung_up(int client_fd, std::vector<bool>& ready) {
    platform::wait_readable({client_fd}, std::chrono::nanoseconds(0), ready);
    return ready[0];
}

// A worker asked to end may take a moment: not on anybody's way.
void retire(std::unique_ptr<converter_worker> worker) {
    std::thread([retired = std::move(worker)]() mutable { retired.reset(); }).detach();
}

template <typename T>
bool erase_one(std::vector<T*>& list, const T* item) {
    const auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

}  // namespace

worker_pool::worker_pool(const converter_settings& settings, converter_worker::launch how, std::string folder)
    : settings_(settings), how_(std::move(how)), folder_(std::move(folder)) {
    for (unsigned i = 0; i <= settings_.workers; ++i)
        std::thread([this] { launch_workers(); }).detach();
    std::lock_guard lock(mutex_);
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
    ++starting_;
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
        auto outcome = converter_worker::start(how_, folder);
        lock.lock();
        --starting_;
        started(std::move(outcome));
        changed_.notify_all();
    }
}

void worker_pool::started(platform::result<std::unique_ptr<converter_worker>, std::string> outcome) {
    if (!outcome.ok()) {
        start_failure_ = outcome.error();
        if (++failed_in_row_ >= failed_starts_limit && !given_up_) {
            given_up_ = true;
            gave_up_at_ = clock_type::now();
            // Starts asked for and not yet begun would fail alike.
            starting_ -= to_launch_;
            to_launch_ = 0;
        }
        return;
    }
    if (stopping_) {
        outcome.value()->kill();
        return;
    }
    failed_in_row_ = 0;
    given_up_ = false;
    idle_.push_back(std::move(outcome.value()));
    // A worker past its maximum gives way to the new one.
    if (due_.empty())
        return;
    converter_worker* old = due_.front();
    due_.erase(due_.begin());
    const auto idle = std::find_if(idle_.begin(), idle_.end(), [&](const auto& w) { return w.get() == old; });
    if (idle == idle_.end()) {
        retired_.push_back(old);  // busy: ended after its document
        return;
    }
    std::unique_ptr<converter_worker> worker = std::move(*idle);
    idle_.erase(idle);
    retire(std::move(worker));
}

unsigned worker_pool::counted() const {
    return static_cast<unsigned>(idle_.size() + busy_.size() + starting_ - due_.size());
}

bool worker_pool::starts_given_up() {
    if (given_up_ && clock_type::now() - gave_up_at_ >= start_pause) {
        given_up_ = false;
        failed_in_row_ = 0;
    }
    return given_up_;
}

void worker_pool::convert(const convert_request& request, int client_fd,
                          const std::function<void(const drennet_outcome&)>& answer) {
    std::vector<bool> ready;
    std::unique_lock lock(mutex_);
    ++waiting_;
    for (;;) {
        if (!idle_.empty())
            break;
        const bool given_up = starts_given_up();
        if (!given_up && counted() < settings_.workers && waiting_ > starting_) {
            start_worker();
            continue;
        }
        // With no worker running or starting, the failed starts' cause is
        // the answer for every document waiting.
        if (given_up && idle_.empty() && busy_.empty() && starting_ == 0) {
            --waiting_;
            const std::string failure = start_failure_;
            lock.unlock();
            answer({drennet_no_office, "LibreOffice did not start for " + request.source + ": " + failure});
            return;
        }
        changed_.wait_for(lock, client_check_interval);
        if (idle_.empty() && hung_up(client_fd, ready)) {
            --waiting_;  // nobody to answer
            return;
        }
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
    const bool healthy = worker->alive() && worker->memory_bytes() <= limits.memory_mib * 1024 * 1024;
    std::unique_lock lock(mutex_);
    erase_one(busy_, worker.get());
    if (erase_one(retired_, worker.get())) {
        retire(std::move(worker));
    } else if (!healthy) {
        erase_one(due_, worker.get());
        // The replacement starts now, so the next document finds it ready.
        if (!starts_given_up())
            start_worker();
        retire(std::move(worker));
    } else {
        // Past its maximum it goes on converting until its successor has
        // started: the office's start is nobody's wait.
        if (worker->jobs() >= limits.max_jobs && std::find(due_.begin(), due_.end(), worker.get()) == due_.end())
            due_.push_back(worker.get());
        if (starting_ < due_.size() && !starts_given_up())
            start_worker();
        idle_.push_back(std::move(worker));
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
    if (waiting_ > 0)
        text += std::to_string(waiting_) + " document" + (waiting_ == 1 ? "" : "s") + " waiting\n";
    return text;
}
