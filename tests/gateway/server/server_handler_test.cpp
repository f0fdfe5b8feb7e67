// Life of the server: start, stop at any moment, a port that is taken,
// and many clients at once.
#include "server_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "rpc_calls.h"
#include "running_gateway.h"

namespace {

using gateway_test::answers_version;
using gateway_test::body_of;
using gateway_test::http_client;
using gateway_test::post_request;
using gateway_test::version_call;
using gateway_test::version_reply;


// Stopping twice before run() must be harmless, and after a stop run() returns at once.
TEST(ServerHandler, StopBeforeRunMakesRunReturnWithoutServing) {
    ::setenv("ZELTGATEWAY_PORT", "0", 1);
    server_handler server(nullptr, false);
    server.stop();
    server.stop();
    server.run();  // returns at once instead of serving for ever
    // 0 here means no port was ever served; failure() stays empty because a stop is no error.
    EXPECT_EQ(server.wait_until_serving(), 0);
    EXPECT_EQ(server.failure(), "");
    server.stop();
}

TEST(ServerHandler, StopAtAnyMomentOfTheStartEndsRun) {
    ::setenv("ZELTGATEWAY_PORT", "0", 1);
    // Stops land before, during and after assembly and while the socket
    // opens; each run must return.
    for (int i = 0; i < 200; ++i) {
        auto server = std::make_shared<server_handler>(nullptr, true);
        std::thread worker([server] { server->run(); });
        // The delay grows by 3 µs per attempt, from 0 up to 597 µs at i = 199, so the stops fall
        // at every point of the start.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(i * 3);
        // Spins instead of sleeping, since a sleep can overshoot delays this short.
        while (std::chrono::steady_clock::now() < until) {
        }
        server->stop();
        worker.join();
        EXPECT_EQ(server->failure(), "") << "attempt " << i;
    }
}

TEST(ServerHandler, StopTwiceWhileServingAndAfterwardsIsHarmless) {
    gateway_test::running_gateway gateway(false);
    ASSERT_NE(gateway.port(), 0);
    // Proves the server really served before the stops.
    EXPECT_TRUE(answers_version(gateway.port()));
    gateway.server().stop();
    gateway.server().stop();
    gateway.stop();
    gateway.server().stop();
    EXPECT_EQ(gateway.server().failure(), "");
    // After the stop, no new connection is accepted on that port.
    EXPECT_FALSE(http_client(gateway.port()).connected());
}

TEST(ServerHandler, APortInUseEndsRunWithAClearFailure) {
    gateway_test::running_gateway first(false);
    ASSERT_NE(first.port(), 0);
    ::setenv("ZELTGATEWAY_PORT", std::to_string(first.port()).c_str(), 1);
    server_handler second(nullptr, false);
    second.run();
    // 0 again, because the second server never served.
    EXPECT_EQ(second.wait_until_serving(), 0);
    const std::string failure = second.failure();
    EXPECT_NE(failure.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())), std::string::npos) << failure;
    // The failure joins the address with the system's error text.
    EXPECT_NE(failure.find("Address already in use"), std::string::npos) << failure;
    // The failed second server leaves the first one serving.
    EXPECT_TRUE(answers_version(first.port()));
}

TEST(ServerHandler, AClientThatSendsNothingDelaysNoOne) {
    gateway_test::running_gateway gateway(false);
    http_client silent(gateway.port());
    http_client half_a_head(gateway.port());
    // Stops inside a header name, so the server waits for more of the head.
    ASSERT_TRUE(half_a_head.send("POST / HTTP/1.1\r\nContent-Len"));
    http_client half_a_body(gateway.port());
    // Promises 100 body bytes but sends only 3.
    ASSERT_TRUE(half_a_body.send("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n[1,"));
    // A fourth connection still gets its answer while the three stalled ones wait.
    EXPECT_TRUE(answers_version(gateway.port()));
}

TEST(ServerHandler, StopEndsOpenConnectionsBeforeRunReturns) {
    gateway_test::running_gateway gateway(false);
    http_client idle(gateway.port());
    http_client busy(gateway.port());
    ASSERT_TRUE(busy.send(post_request(version_call)));
    ASSERT_EQ(body_of(busy.read_response()), version_reply);
    // Leaves idle in the middle of a request head when the stop comes.
    ASSERT_TRUE(idle.send("POST / HTTP/1.1\r\n"));

    // run() returns only once both connection threads have ended, and
    // ending them closes their sockets.
    gateway.stop();
    // An empty read means the socket was closed with no further bytes.
    EXPECT_EQ(idle.read_until_closed(), "");
    EXPECT_EQ(busy.read_until_closed(), "");
}

TEST(ServerHandler, ServesManyClientsAtOnce) {
    gateway_test::running_gateway gateway(false);
    constexpr int clients = 100;
    constexpr int calls = 10;
    std::vector<std::future<int>> answered;
    for (int i = 0; i < clients; ++i) {
        answered.push_back(std::async(std::launch::async, [port = gateway.port()] {
            http_client client(port);
            int good = 0;
            for (int n = 0; n < calls; ++n) {
                client.send(post_request(version_call));
                // The comparison adds 1 for a correct reply and 0 otherwise.
                good += body_of(client.read_response()) == version_reply;
            }
            return good;
        }));
    }
    // Each client must get all 10 of its replies right, 1000 calls in all.
    for (auto& result : answered)
        EXPECT_EQ(result.get(), calls);
}

}  // namespace
