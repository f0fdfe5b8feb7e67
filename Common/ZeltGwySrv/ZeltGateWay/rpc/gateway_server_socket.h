#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <thrift/transport/TServerSocket.h>

#include "platform/fd/unique_fd.h"

class gateway_connection;

// The gateway's listening socket: Thrift's TServerSocket, except that
// - at most `max_connections` are open at once, so that clients that hold
//   connections cannot use up the server's descriptors. One more takes the
//   place of the oldest connection still waiting for a request head (slow
//   or idle clients never keep a new one waiting for their deadline); when
//   every connection is busy with a request, it is closed as soon as it is
//   accepted;
// - a failed accept() is retried instead of ending the server. The library
//   stops serving for good on any accept error, yet the usual ones pass:
//   no descriptor or memory left for the moment (EMFILE, ENFILE, ENOBUFS,
//   ENOMEM) or a connection reset while it waited (ECONNABORTED). Such a
//   run of failures, and a run of refused connections, is reported once
//   when it starts and once when it ends. A stop still ends accept() at
//   once;
// - an accepted connection gives up sending after `send_timeout` without
//   progress: a client that reads nothing cannot hold its thread;
// - ending the connections on a stop also shuts their sockets down. The
//   library's notice wakes only threads that wait in its own reads; a
//   thread stuck sending, or reading by itself, would keep serve() from
//   ever returning.
class gateway_server_socket : public apache::thrift::transport::TServerSocket {
public:
    gateway_server_socket(const std::string& address, int port, std::size_t max_connections,
                          std::chrono::milliseconds send_timeout);
    ~gateway_server_socket() override;

    void listen() override;
    void interrupt() override;
    void interruptChildren() override;

protected:
    std::shared_ptr<apache::thrift::transport::TTransport> acceptImpl() override;
    std::shared_ptr<apache::thrift::transport::TSocket> createSocket(THRIFT_SOCKET client) override;

private:
    // With a descriptor of an accepted connection: whether it may stay.
    bool admit(int client);
    // Closes the oldest connection that waits for a head; false when none does.
    bool make_room();
    // After accept() failed with `error`: false when serving must end.
    bool survive_failure(int error);
    void end_failures();

    std::size_t max_connections_;
    std::chrono::milliseconds send_timeout_;
    platform::unique_fd interrupt_;                   // made by listen(); readable once interrupt() came
    std::shared_ptr<std::atomic<std::size_t>> open_;  // connections open now

    // Runs of failures, refusals and connections closed to make room,
    // counted by the accepting thread.
    std::size_t failed_accepts_ = 0;
    std::size_t refused_ = 0;
    std::size_t made_room_ = 0;

    std::mutex connections_mutex_;  // guards the two below
    std::vector<std::weak_ptr<gateway_connection>> connections_;  // oldest first
    std::size_t prune_at_ = 64;
};
