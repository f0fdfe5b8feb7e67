#include "suite/drennet-server/converter_server.h"

#include <signal.h>

#include <algorithm>
#include <optional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/filesystem/filesystem.h"
#include "platform/filesystem/replaced_watch.h"
#include "platform/process/process.h"
#include "platform/poll/wait_readable.h"
#include "platform/seqpacket/seqpacket.h"
#include "platform/signals/signal_watch.h"
#include "suite/conversion/converter_location.h"
#include "suite/conversion/converter_protocol.h"
#include "suite/conversion/converter_settings.h"
#include "suite/drennet-server/worker_pool.h"
#include "suite/conversion/work_folder.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How soon the idle clock is looked at again while a request is unread.
constexpr auto unread_recheck = 10ms;
// A drennet sends its request as soon as it is connected: a connection
// silent for longer is closed, and keeps the server no longer than that.
constexpr auto request_limit = 10s;

int fail(const std::string& reason) {
    std::fprintf(stderr, "drennet-server: %s\n", reason.c_str());
    return 1;
}

// Connections whose request is not read yet (each may be a conversion),
// conversions under way, and when the last one ended: the idle clock.
struct activity {
    std::atomic<unsigned> unread{0};
    std::atomic<unsigned> converting{0};
    std::atomic<clock_type::rep> last_end{clock_type::now().time_since_epoch().count()};

    clock_type::time_point idle_since() const { return clock_type::time_point(clock_type::duration(last_end.load())); }
};

// Whether `fd` has something to read (a whole packet, or the peer's end)
// within `limit`.
bool readable_within(int fd, clock_type::duration limit) {
    const auto until = clock_type::now() + limit;
    std::vector<bool> ready;
    for (auto now = clock_type::now(); now < until; now = clock_type::now()) {
        platform::wait_readable({fd}, until - now, ready);
        if (ready[0])
            return true;
    }
    return false;
}

// Answers one drennet: one request, one answer. Only a conversion counts
// as work for the idle time: a look at the status (the doctor's) keeps no
// server alive.
void serve(platform::seqpacket_connection client, worker_pool& pool, activity& busy) {
    if (!readable_within(client.fd(), request_limit)) {
        --busy.unread;
        return;
    }
    auto packet = client.receive(converter_packet_limit, platform::seqpacket_connection::blocking::dont_wait);
    const auto request =
        packet.ok() && packet.value() ? decode_convert_request(*packet.value()) : std::optional<convert_request>();
    if (request)
        ++busy.converting;  // before it stops counting as unread: never idle in between
    --busy.unread;
    if (request) {
        pool.convert(*request, client.fd(),
                     [&](const drennet_outcome& outcome) { (void)client.send(encode_outcome(outcome)); });
        busy.last_end = clock_type::now().time_since_epoch().count();
        --busy.converting;
    } else if (packet.ok() && packet.value() && *packet.value() == status_request) {
        (void)client.send(pool.status());
    } else if (packet.ok() && packet.value()) {
        (void)client.send(encode_outcome({drennet_usage, "a request drennet-server does not understand"}));
    }
}

}  // namespace

int run_converter_server() {
    // Whatever the first drennet's callers left open (a test runner's pipe,
    // a log) would keep them waiting for the server's end.
    if (auto free = platform::let_go_of_starter(); !free.ok())
        return fail(free.error().text());
    // Before any thread: every thread inherits the blocked signals.
    auto signals = platform::signal_watch::open({SIGTERM, SIGINT, SIGHUP});
    if (!signals.ok())
        return fail(signals.error().text());
    const converter_settings settings = read_converter_settings();
    auto where = find_converter_location();
    if (!where.ok())
        return fail(where.error().text());
    auto programs = platform::own_program_folder();
    if (!programs.ok())
        return fail(programs.error().text());
    // The workers' folders, in the per-user temporary folder; a server that
    // was killed leaves its folder to the next drennet to remove.
    auto folder = create_work_folder();
    if (!folder.ok())
        return fail(folder.error().text());

    auto listener = platform::seqpacket_listener::bind(where.value().socket);
    if (!listener.ok())
        return fail(listener.error().text());
    // Told when the socket is removed or replaced, so that a server nobody
    // can reach does not wait out its idle time.
    auto watch = platform::replaced_watch::open(where.value().socket);
    if (!watch.ok())
        return fail(watch.error().text());

    converter_worker::launch how;
    how.program = programs.value() + "/drennet-worker";
    auto* pool = new worker_pool(settings, how, folder.value().path());  // lives until _Exit
    activity busy;

    std::vector<bool> ready;
    for (;;) {
        // Idle once nothing converts and nothing unread may be a conversion;
        // a look at the status is no work and keeps no server.
        const auto now = clock_type::now();
        const auto idle_until = busy.converting > 0 ? now + settings.idle : busy.idle_since() + settings.idle;
        if (busy.converting == 0 && busy.unread == 0 && now >= idle_until)
            break;
        // An unread request is read within moments: then look again.
        const auto wait = busy.unread > 0 ? clock_type::duration(unread_recheck) : idle_until - now;
        platform::wait_readable({listener.value().fd(), watch.value().fd(), signals.value().fd()},
                                std::max(wait, clock_type::duration(0)), ready);
        if (ready[0]) {
            auto client = listener.value().accept();
            if (client.ok() && client.value()) {
                ++busy.unread;
                std::thread(serve, std::move(*client.value()), std::ref(*pool), std::ref(busy)).detach();
            }
            continue;
        }
        if (ready[1]) {
            if (!watch.value().replaced())
                continue;
            break;
        }
        if (ready[2])
            break;
    }
    // Under the start lock, so that a drennet starting a new server never
    // sees this one's socket go in the middle.
    auto lock = take_start_lock(where.value());
    {
        auto gone = std::move(listener.value());  // removes the socket when it is still ours
    }
    pool->end_all();
    std::error_code ignored;
    std::filesystem::remove_all(folder.value().path(), ignored);
    // Conversion threads may still run: nothing of theirs is worth waiting for.
    std::fflush(stderr);
    std::_Exit(0);
}
