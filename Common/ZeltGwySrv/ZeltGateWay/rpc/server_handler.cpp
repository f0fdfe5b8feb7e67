/*
 * Builds the gateway's threaded Thrift server, runs it, and coordinates its lifetime with stop()
 * and wait_until_serving(), which other threads call. phase_ is guarded by mutex_ and moves from
 * created to assembling to serving to stopped. run() checks for an early stop once before assembly
 * and again after it. The listening_notice callback moves the phase to serving once the socket is
 * open, and passes on any stop that is already pending. end_run() records a failure text (empty
 * after a requested stop), resets the port and wakes every waiter.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/server_handler.h"

#include <exception>
#include <functional>
#include <utility>

#include <thrift/protocol/TJSONProtocol.h>
#include <thrift/server/TThreadedServer.h>

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_log_title.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/ZeltGateWayHandler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/dynamic_uri_handler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/gateway_server_socket.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/host_check.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_limits.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/listen_endpoint.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/thrift_http_server_factory.h"
#include "ConvUtils/diag_log.h"
#include "ConvUtils/simple_log.h"

using apache::thrift::server::TThreadedServer;

namespace {

constexpr const char* default_uri = "/index.html";
constexpr const char* log_page_uri = "/logs";
constexpr int log_page_records = 50;

// Tells the server_handler when serve() has opened its socket: only from
// then on does the library's stop() reach the accept loop.
class listening_notice : public apache::thrift::server::TServerEventHandler {
public:
    explicit listening_notice(std::function<void()> on_listening) : on_listening_(std::move(on_listening)) {}
    // The library calls preServe from inside serve(), once the server socket is open, and before
    // it accepts any connection.
    void preServe() override { on_listening_(); }

private:
    std::function<void()> on_listening_;
};

}  // namespace

server_handler::server_handler(window_handle main_window, bool log_page)
    : main_window_(main_window), log_page_(log_page) {}

server_handler::~server_handler() = default;

void server_handler::run() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Any phase other than created means run() was already called, so a second call does
        // nothing.
        if (phase_ != phase::created)
            return;  // one run per object
        // A stop() that came before run() ends the run here, before anything is built, and
        // wait_until_serving() then returns 0.
        if (stopped_before_serving())
            return;
        phase_ = phase::assembling;
    }

    task_worker_ = std::make_shared<TaskWorker>(main_window_);
    auto log = std::make_shared<simple_log>(gateway_log_title());
    auto pages = std::make_shared<dynamic_uri_handler>();
    auto handler = std::make_shared<ZeltGateWayHandler>(log, task_worker_);
    // The lambda holds its own reference to the log, so the page shows the same log that the
    // handler writes to.
    if (log_page_)
        pages->add(log_page_uri, [log] { return log->text(0, log_page_records); });
    auto processor = std::make_shared<ZeltWwySrv::ZeltGateWayProcessor>(handler);
    const listen_endpoint endpoint = gateway_endpoint();
    const http_limits limits = gateway_http_limits();
    auto socket = std::make_shared<gateway_server_socket>(endpoint.address, endpoint.port, limits.max_connections,
                                                          limits.idle_timeout);
    auto transport_factory = std::make_shared<thrift_http_server_factory>(
        default_uri, pages, limits, std::make_shared<const host_check>(gateway_host_check()));
    auto protocol_factory = std::make_shared<apache::thrift::protocol::TJSONProtocolFactory>();
    auto server = std::make_shared<TThreadedServer>(processor, socket, transport_factory, protocol_factory);
    server->setServerEventHandler(
        std::make_shared<listening_notice>([this, socket] { on_listening(socket->getPort()); }));

    {
        std::lock_guard<std::mutex> lock(mutex_);
        // server_ is set before the second stop check. A stop() that arrives after this block but
        // before preServe is then carried out by on_listening(), which needs server_.
        server_ = server;
        if (stopped_before_serving())
            return;
    }

    const std::string where = endpoint.address + ":" + std::to_string(endpoint.port);
    try {
        server->serve();
    } catch (const std::exception& e) {
        // Before listening: the port cannot be opened. After it: the library
        // could not take a connection on (no thread left); its open
        // connections are told to end so that their threads can be joined.
        bool listened;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // serving means preServe ran, so the socket had been open; a failure before that means
            // the port could not be opened.
            listened = phase_ == phase::serving;
        }
        if (listened)
            server->stop();
        end_run((listened ? "serving on " + where + " failed: " : "cannot listen on " + where + ": ") + e.what());
        return;
    }
    bool asked;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This tells a requested stop, which leaves failure() empty, apart from serve() ending by
        // itself.
        asked = stop_requested_;
    }
    // The library ends serve() by itself only when accepting fails for good
    // (its notice "TServerTransport died: ..." says why).
    end_run(asked ? std::string() : "serving on " + where + " ended: accepting connections failed");
}

void server_handler::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is set in every phase, so that run() or on_listening() can act on it later.
    stop_requested_ = true;
    // Before the socket listens the library's stop() would be lost;
    // on_listening() then acts on the request instead.
    if (phase_ == phase::serving)
        server_->stop();
}

int server_handler::wait_until_serving() const {
    std::unique_lock<std::mutex> lock(mutex_);
    // This returns port_ only while serving. Once stopped, whether the run never listened or has
    // ended, it returns 0, because end_run() resets port_.
    phase_changed_.wait(lock, [this] { return phase_ == phase::serving || phase_ == phase::stopped; });
    return phase_ == phase::serving ? port_ : 0;
}

std::string server_handler::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void server_handler::on_listening(int port) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every waiter is woken, and a stop requested before listening is passed on to the server now.
    phase_ = phase::serving;
    port_ = port;
    phase_changed_.notify_all();
    if (stop_requested_)
        server_->stop();
}

// Both callers hold mutex_. Marking the phase stopped here wakes wait_until_serving() without a
// failure text.
bool server_handler::stopped_before_serving() {
    if (!stop_requested_)
        return false;
    phase_ = phase::stopped;
    phase_changed_.notify_all();
    return true;
}

void server_handler::end_run(std::string failure) {
    // The failure is logged before the lock is taken; the stored text is also replaced when it is
    // empty.
    if (!failure.empty())
        diag_log(2, "ERROR: server_handler::run() %s", failure.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::move(failure);
    phase_ = phase::stopped;
    port_ = 0;
    phase_changed_.notify_all();
}
