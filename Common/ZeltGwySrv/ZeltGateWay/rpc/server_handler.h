#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/TaskWorker.h"

namespace apache::thrift::server {
class TThreadedServer;
}

// Assembles the gateway server (RPC handler, HTTP transport, JSON protocol,
// one thread per connection), serves until stopped and stops it.
//
// Usage, as the service host does it:
//   auto server = std::make_shared<server_handler>(nullptr, log_page);
//   std::thread worker([server] { server->run(); });
//   ...                 // on the stop control, from any thread:
//   server->stop();     // run() returns once every connection has ended
//   worker.join();
//   if (!server->failure().empty()) report(server->failure());
//
// Where it listens (listen_endpoint.h), what one client may hold
// (http_limits.h) and which Host it answers (host_check.h) come from the
// registry when run() starts.
//
// The gateway log (title: the version text + " GateWay started") begins
// with "DMS_connector_handler::DMS_connector_handler" and
// "ZeltGateWayHandler()". With the log page on, GET "/logs" shows it;
// otherwise "/logs" is looked up like any static file.
class server_handler {
public:
    // `log_page`: serve the log page (bit 4 of the feature value).
    server_handler(window_handle main_window, bool log_page);
    ~server_handler();

    server_handler(const server_handler&) = delete;
    server_handler& operator=(const server_handler&) = delete;

    // Assembles the server and serves until stop(); blocks the calling
    // thread. Returns at once when stop() came first (also while
    // assembling), and when the port cannot be opened; failure() then says
    // why. Call it once.
    void run();

    // Asks run() to stop: it leaves the accept loop, ends every open
    // connection, waits for their threads and returns. Safe on any thread,
    // at any time (before run(), during assembly, after it), repeatedly.
    void stop();

    // Blocks until run() listens or has ended. Returns the port it listens
    // on (useful with a port of 0), or 0 when it is not serving. For the
    // service host's "running" report and for tests.
    int wait_until_serving() const;

    // Why run() ended without having been asked to stop, e.g.
    // "cannot listen on 127.0.0.1:9090: Could not bind: Address already in use";
    // empty after a normal run. Read it after run() has returned.
    std::string failure() const;

private:
    enum class phase {
        created,
        assembling,
        serving,
        stopped
    };

    void on_listening(int port);
    // With mutex_ held: when a stop has come, ends the run before it serves.
    bool stopped_before_serving();
    void end_run(std::string failure);

    window_handle main_window_;
    bool log_page_;
    std::shared_ptr<TaskWorker> task_worker_;
    std::shared_ptr<apache::thrift::server::TThreadedServer> server_;  // guarded by mutex_

    mutable std::mutex mutex_;
    mutable std::condition_variable phase_changed_;
    phase phase_ = phase::created;
    bool stop_requested_ = false;
    int port_ = 0;
    std::string failure_;
};
