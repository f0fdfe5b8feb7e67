/*
 * Lets a link run only once per user at a time. claim turns the link into a file stem in the
 * per-user temporary folder and takes a file lock on stem.lock. If another process already holds
 * that lock, claim connects to its stem.sock to ask it to come forward, then returns null. The
 * holder binds a seqpacket listener on stem.sock and watches it with a QSocketNotifier, so each
 * waiting start calls come_forward from the event loop. The returned object owns the lock,
 * listener and notifier for as long as it lives.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/one_run_per_link.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <QSocketNotifier>

#include "ConvUtils/diag_log.h"
#include "platform/folder/private_folder.h"
#include "platform/sha256/sha256.h"

namespace {

// The first run takes its lock before it listens: a second start that
// comes in between tries to reach it for this long.
constexpr auto reach_first_for = std::chrono::seconds(3);
// With 50 ms between tries, a second start makes about 60 connection attempts within
// reach_first_for.
constexpr auto retry_every = std::chrono::milliseconds(50);

// Asks the run that holds the link to come forward.
void ask_first_run(const std::string& socket) {
    // The deadline uses steady_clock, so changing the wall clock neither shortens nor stretches
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + reach_first_for;
    for (;;) {
        auto connection = platform::seqpacket_connection::connect(socket);
        if (connection.ok()) {
            (void)connection.value().send("come forward", platform::seqpacket_connection::blocking::dont_wait);
            return;
        }
        // The deadline is checked only after a failed connect, so at least one attempt is always
        // made.
        if (std::chrono::steady_clock::now() >= deadline) {
            diag_log(1, "one_run_per_link: the run of this link does not answer: %s",
                     connection.error().text().c_str());
            return;
        }
        std::this_thread::sleep_for(retry_every);
    }
}

}  // namespace

std::unique_ptr<one_run_per_link> one_run_per_link::claim(const std::string& link, std::function<void()> come_forward) {
    // The constructor is private, hence new rather than make_unique.
    std::unique_ptr<one_run_per_link> claimed(new one_run_per_link);
    const auto folder = platform::user_temp_folder();
    if (!folder.ok()) {
        diag_log(1, "one_run_per_link: no private folder, the run is not guarded: %s", folder.error().text().c_str());
        return claimed;
    }
    // The link itself may hold anything; its digest makes a plain name.
    const std::string name = folder.value() + "link-" + platform::sha256_hex(link).substr(0, 32);
    // The .lock and .sock files share one stem: "link-" plus the first 32 hex digits of the
    // digest.
    auto lock = platform::held_file_lock::acquire(name + ".lock");
    if (!lock.ok()) {
        // Only EWOULDBLOCK means a rival holds the lock; any other error leaves this run going
        // unguarded.
        if (lock.error().code == EWOULDBLOCK) {
            ask_first_run(name + ".sock");
            return nullptr;
        }
        diag_log(1, "one_run_per_link: the run is not guarded: %s", lock.error().text().c_str());
        return claimed;
    }
    // The lock is held before the listener exists, which is why ask_first_run keeps retrying
    // during that gap.
    claimed->lock_ = std::make_unique<platform::held_file_lock>(std::move(lock.value()));
    auto listener = platform::seqpacket_listener::bind(name + ".sock");
    if (!listener.ok()) {
        diag_log(1, "one_run_per_link: a second start cannot reach this run: %s", listener.error().text().c_str());
        // The lock is still kept here, so later starts still end; they just cannot bring this run
        // forward.
        return claimed;
    }
    claimed->listener_ = std::make_unique<platform::seqpacket_listener>(std::move(listener.value()));
    claimed->notifier_ = std::make_unique<QSocketNotifier>(claimed->listener_->fd(), QSocketNotifier::Read);
    // The lambda's raw listener pointer stays valid because notifier_ is declared after listener_
    // and so is destroyed first.
    QObject::connect(claimed->notifier_.get(), &QSocketNotifier::activated,
                     [listener = claimed->listener_.get(), come_forward = std::move(come_forward)] {
                         // Each waiting start is one request; its connection goes at once.
                         while (true) {
                             // This drains every pending connection; an error or an empty value
                             // ends the loop, and each accepted connection closes at the end of
                             // its iteration.
                             auto next = listener->accept();
                             if (!next.ok() || !next.value())
                                 break;
                             come_forward();
                         }
                     });
    return claimed;
}

// Defaulted here, where QSocketNotifier is a complete type, because the header only declares it
// and unique_ptr needs the full type to destroy it.
one_run_per_link::~one_run_per_link() = default;
