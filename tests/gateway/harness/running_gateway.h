#pragma once

#include <memory>
#include <thread>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/server_handler.h"

namespace gateway_test {

// Points the gateway's settings at this test process: port 0 (a free
// port) and a registry folder of its own. Call before a server runs.
void use_private_settings();

// A server_handler serving on a free port of 127.0.0.1 on a thread of its
// own, stopped and joined when the object goes. Uses use_private_settings().
class running_gateway {
public:
    explicit running_gateway(bool log_page);
    ~running_gateway();

    running_gateway(const running_gateway&) = delete;
    running_gateway& operator=(const running_gateway&) = delete;

    int port() const { return port_; }
    server_handler& server() { return *server_; }

    // Stops the server and waits until run() has returned.
    void stop();

private:
    std::shared_ptr<server_handler> server_;
    std::thread worker_;
    int port_ = 0;
};

}  // namespace gateway_test
