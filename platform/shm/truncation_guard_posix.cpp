#include "platform/shm/truncation_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace platform::truncation_guard {

// A fixed table, because the handler may neither lock nor allocate.
struct watch {
    std::atomic<unsigned char*> start{nullptr};
    std::atomic<std::size_t> size{0};
    std::atomic<bool> lost{false};
};

namespace {

constexpr std::size_t max_watches = 64;
watch watches[max_watches];
struct sigaction previous_action;

static_assert(std::atomic<unsigned char*>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free);

void on_sigbus(int signal, siginfo_t* info, void* context) {
    auto* address = static_cast<unsigned char*>(info->si_addr);
    for (watch& w : watches) {
        unsigned char* start = w.start.load(std::memory_order_acquire);
        const std::size_t size = w.size.load(std::memory_order_acquire);
        if (start == nullptr || address < start || address >= start + size)
            continue;
        // mmap is a plain system call, safe here whatever the list of
        // async-signal-safe functions says. MAP_FIXED swaps the pages in
        // one step: no other thread sees a hole.
        const long page = ::sysconf(_SC_PAGESIZE);
        const std::size_t whole_pages = (size + page - 1) / page * page;
        if (::mmap(start, whole_pages, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) ==
            MAP_FAILED)
            break;
        w.lost.store(true, std::memory_order_release);
        return;
    }
    // Not a cut file of ours: as if this handler had never been set.
    if (previous_action.sa_flags & SA_SIGINFO) {
        previous_action.sa_sigaction(signal, info, context);
        return;
    }
    if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
        previous_action.sa_handler(signal);
        return;
    }
    // The touch is repeated on return and now ends the process as it would have.
    ::sigaction(SIGBUS, &previous_action, nullptr);
}

void install_handler() {
    struct sigaction action {};
    action.sa_sigaction = on_sigbus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous_action);
}

}  // namespace

watch* start(unsigned char* start, std::size_t size) {
    static std::once_flag installed;
    std::call_once(installed, install_handler);
    static std::mutex table;
    const std::lock_guard lock(table);
    for (watch& w : watches) {
        if (w.start.load(std::memory_order_relaxed) != nullptr)
            continue;
        w.lost.store(false, std::memory_order_relaxed);
        w.size.store(size, std::memory_order_relaxed);
        w.start.store(start, std::memory_order_release);
        return &w;
    }
    return nullptr;
}

void stop(watch* w) {
    if (w != nullptr)
        w->start.store(nullptr, std::memory_order_release);
}

bool lost(const watch* w) {
    return w != nullptr && w->lost.load(std::memory_order_acquire);
}

}  // namespace platform::truncation_guard
