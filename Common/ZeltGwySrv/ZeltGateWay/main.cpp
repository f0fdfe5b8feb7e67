// Runs the gateway server in the foreground ("ZeltGateWay console") with
// the log page on, until Ctrl+C (SIGINT) or SIGTERM.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/signals/signal_watch.h"
#include "server_handler.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) != "console") {
        std::fprintf(stderr, "usage: ZeltGateWay console\n");
        return 2;
    }
    // Before any thread starts, so that every thread inherits the blocked mask.
    auto signals = platform::signal_watch::open({SIGINT, SIGTERM});
    if (!signals.ok()) {
        std::fprintf(stderr, "ZeltGateWay: %s\n", signals.error().text().c_str());
        return 1;
    }

    auto server = std::make_shared<server_handler>(nullptr, true);
    std::atomic<bool> ended{false};
    std::thread worker([server, &ended] {
        server->run();
        ended = true;
    });

    const int port = server->wait_until_serving();
    if (port != 0)
        std::printf("ZeltGateWay: serving on port %d; Ctrl+C stops it\n", port);
    std::fflush(stdout);
    while (!ended) {
        // A short wait lets a server that ends by itself end the program too.
        const auto signal = signals.value().wait(200);
        if (signal.ok() && signal.value())
            break;
    }
    server->stop();
    worker.join();

    if (!server->failure().empty()) {
        std::fprintf(stderr, "ZeltGateWay: %s\n", server->failure().c_str());
        return 1;
    }
    return 0;
}
