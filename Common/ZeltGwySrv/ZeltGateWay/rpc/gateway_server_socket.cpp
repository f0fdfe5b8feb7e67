/*
 * Accepts gateway clients on the serving thread, waiting in poll() on both the listener and an
 * eventfd that interrupt() writes, so a stop ends the wait even while no client arrives. Each
 * accepted descriptor passes through admit(), which checks the shared open count against the cap
 * and, at the cap, may ask the oldest connection waiting for a head to give way. createSocket()
 * then wraps the descriptor in a gateway_connection that takes one place in that count, and
 * records it in a list of weak references. interruptChildren() walks that list to shut down every
 * live connection. listen() must run before acceptImpl(), because the eventfd is made there.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/gateway_server_socket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/gateway_connection.h"
#include "ConvUtils/diag_log.h"

using apache::thrift::transport::TSocket;
using apache::thrift::transport::TTransportException;

namespace {

// How long to wait before accepting again when the system ran short.
constexpr int retry_delay_ms = 10;

// These errors come from a lack of descriptors or memory. survive_failure() keeps serving on them,
// and acceptImpl() pauses before it tries again.
bool resource_shortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

gateway_server_socket::gateway_server_socket(const std::string& address, int port, std::size_t max_connections,
                                             std::chrono::milliseconds send_timeout)
    : TServerSocket(address, port),
      max_connections_(max_connections),
      send_timeout_(send_timeout),
      open_(std::make_shared<std::atomic<std::size_t>>(0)) {}

gateway_server_socket::~gateway_server_socket() = default;

void gateway_server_socket::interrupt() {
    TServerSocket::interrupt();
    // The eventfd counter gains one and turns readable, which wakes acceptImpl()'s poll() at once.
    // Nothing here reads it back, so it stays readable and every later accept also ends as
    // interrupted.
    const uint64_t one = 1;
    if (interrupt_.valid() && ::write(interrupt_.get(), &one, sizeof one) < 0)
        diag_log(2, "ERROR: gateway_server_socket: write(eventfd): %s", std::strerror(errno));
}

void gateway_server_socket::interruptChildren() {
    TServerSocket::interruptChildren();
    // Strong references are taken under the list lock, so no connection is destroyed during the
    // walk. shut_down() runs after the lock is released, so the list is held only for the copy.
    std::vector<std::shared_ptr<gateway_connection>> open;
    {
        std::lock_guard<std::mutex> lock(connections_mutex_);
        for (const auto& weak : connections_) {
            if (auto live = weak.lock())
                open.push_back(std::move(live));
        }
    }
    for (const auto& live : open)
        live->shut_down();
}

void gateway_server_socket::listen() {
    // The eventfd is made before the socket listens, so acceptImpl() always has both descriptors
    // to watch.
    interrupt_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!interrupt_.valid())
        throw TTransportException(TTransportException::NOT_OPEN, "gateway_server_socket: eventfd()", errno);
    TServerSocket::listen();
}

std::shared_ptr<apache::thrift::transport::TTransport> gateway_server_socket::acceptImpl() {
    const THRIFT_SOCKET listener = getSocketFD();
    if (listener == THRIFT_INVALID_SOCKET)
        throw TTransportException(TTransportException::NOT_OPEN, "gateway_server_socket: not listening");
    for (;;) {
        // Waits with no timeout until a client is pending or a stop arrives. An EINTR just polls
        // again.
        pollfd watched[] = {{listener, POLLIN, 0}, {interrupt_.get(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw TTransportException(TTransportException::UNKNOWN, "gateway_server_socket: poll()", errno);
        }
        // A stop wins over a pending client: once the eventfd is readable, the loop throws
        // INTERRUPTED even when the listener is readable too.
        if (watched[1].revents != 0)
            throw TTransportException(TTransportException::INTERRUPTED);

        sockaddr_storage address{};
        socklen_t size = sizeof address;
        // SOCK_CLOEXEC keeps the client descriptor out of child processes. The peer address is
        // kept for setCachedAddress() below.
        const int client = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
        if (client < 0) {
            const int error = errno;
            // Errors that survive_failure() accepts loop back to poll(). Any other error ends
            // serving by throwing.
            if (!survive_failure(error))
                throw TTransportException(TTransportException::UNKNOWN, "gateway_server_socket: accept()", error);
            if (resource_shortage(error)) {
                // Give the system a moment to free what it ran out of; only
                // a stop ends the wait early.
                pollfd stop{interrupt_.get(), POLLIN, 0};
                ::poll(&stop, 1, retry_delay_ms);
            }
            continue;
        }
        // A successful accept ends any run of failures and logs its length once.
        end_failures();
        // admit() has already closed a refused descriptor, so the loop goes back to wait for the
        // next client.
        if (!admit(client))
            continue;
        auto socket = createSocket(client);
        socket->setSendTimeout(static_cast<int>(send_timeout_.count()));
        socket->setCachedAddress(reinterpret_cast<sockaddr*>(&address), size);
        return socket;
    }
}

bool gateway_server_socket::admit(int client) {
    // Only this thread adds to the count, so it cannot pass the cap.
    if (open_->load() < max_connections_) {
        // Being below the cap ends both runs. For example, after 3 refusals the next admitted
        // client logs "after refusing 3" once and resets the count to 0.
        if (refused_ > 0)
            diag_log(1, "gateway_server_socket: taking connections again after refusing %zu", refused_);
        if (made_room_ > 0)
            diag_log(1, "gateway_server_socket: places free again after closing %zu waiting connections", made_room_);
        refused_ = 0;
        made_room_ = 0;
        return true;
    }
    // At the cap, give_way() has already lowered the count for the connection it shut down. The
    // new connection raises it again in createSocket(), so the total stays at the cap.
    if (make_room()) {
        // Only the first replacement of a run is logged. made_room_ counts the rest for the
        // summary that comes once the count falls below the cap.
        if (made_room_++ == 0)
            diag_log(1,
                     "gateway_server_socket: %zu connections open; closing the oldest that waits for a request "
                     "head for each new one",
                     max_connections_);
        return true;
    }
    ::close(client);
    if (refused_++ == 0)
        diag_log(1, "gateway_server_socket: %zu connections open, all busy with requests, refusing new ones",
                 max_connections_);
    return false;
}

bool gateway_server_socket::make_room() {
    std::lock_guard<std::mutex> lock(connections_mutex_);
    // connections_ is in order of acceptance, so the earliest accepted connection that now waits
    // for a head gives way. Expired entries and connections busy with a request are skipped.
    for (const auto& weak : connections_) {
        if (const auto live = weak.lock(); live && live->give_way())
            return true;
    }
    return false;
}

bool gateway_server_socket::survive_failure(int error) {
    // Each of these errors concerns one connection or one call, so the listener itself still
    // works.
    if (error == EINTR || error == EAGAIN || error == ECONNABORTED || error == EPROTO)
        return true;  // that one connection is gone, the next may come
    if (!resource_shortage(error))
        return false;
    // Only the first shortage of a run is logged, and end_failures() later reports how many there
    // were.
    if (failed_accepts_++ == 0)
        diag_log(1, "gateway_server_socket: accept failed, trying again: %s", std::strerror(error));
    return true;
}

void gateway_server_socket::end_failures() {
    if (failed_accepts_ > 0)
        diag_log(1, "gateway_server_socket: accept works again after %zu failed attempts", failed_accepts_);
    failed_accepts_ = 0;
}

std::shared_ptr<TSocket> gateway_server_socket::createSocket(THRIFT_SOCKET client) {
    // The connection joins the shared open count when it is constructed. It gets the library's
    // interrupt reader only when interruptible children are enabled.
    auto socket = std::make_shared<gateway_connection>(
        client, interruptableChildren_ ? pChildInterruptSockReader_ : nullptr, open_);
    std::lock_guard<std::mutex> lock(connections_mutex_);
    // Ended connections are dropped from the list now and then, so it stays
    // near the number of open ones.
    if (connections_.size() >= prune_at_) {
        // For example, with prune_at_ at 64 and 64 entries of which 40 have expired, 24 remain and
        // the next pruning happens at 64, the larger of 64 and 48. With 50 live entries it would
        // happen at 100.
        std::erase_if(connections_, [](const std::weak_ptr<gateway_connection>& weak) { return weak.expired(); });
        prune_at_ = std::max<std::size_t>(64, 2 * connections_.size());
    }
    connections_.push_back(socket);
    return socket;
}
