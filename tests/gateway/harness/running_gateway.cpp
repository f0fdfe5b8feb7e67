#include "tests/gateway/harness/running_gateway.h"

#include <cstdlib>
#include <string>

#include "tests/support/temp_registry.h"

namespace gateway_test {

void use_private_settings() {
    // Each test process picks its own free port, so tests run in parallel.
    ::setenv("ZELTGATEWAY_PORT", "0", 1);
    // Settings come from a registry folder of this process, never the user's.
    static const temp_registry registry;
}

running_gateway::running_gateway(bool log_page) : server_(std::make_shared<server_handler>(nullptr, log_page)) {
    use_private_settings();
    worker_ = std::thread([server = server_] { server->run(); });
    port_ = server_->wait_until_serving();
}

running_gateway::~running_gateway() {
    stop();
}

void running_gateway::stop() {
    server_->stop();
    if (worker_.joinable())
        worker_.join();
}

}  // namespace gateway_test
