// Life of the server: start, stop at any moment, a port that is taken,
// and many clients at once.
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/server_handler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_key.h"
#include "platform/fd/unique_fd.h"
#include "platform/registry/registry.h"
#include "tests/gateway/harness/http_client.h"
#include "tests/gateway/harness/rpc_calls.h"
#include "tests/gateway/harness/running_gateway.h"
#include "tests/gateway/harness/thrift_notices.h"
#include "tests/gateway/harness/www_data.h"

namespace {

using namespace gateway_test;

TEST(ServerHandler, StopBeforeRunMakesRunReturnWithoutServing) {
    use_private_settings();
    server_handler server(nullptr, false);
    server.stop();
    server.stop();
    server.run();  // returns at once instead of serving for ever
    EXPECT_EQ(server.wait_until_serving(), 0);
    EXPECT_EQ(server.failure(), "");
    server.stop();
}

TEST(ServerHandler, StopAtAnyMomentOfTheStartEndsRun) {
    use_private_settings();
    // Stops land before, during and after assembly and while the socket
    // opens; each run must return.
    for (int i = 0; i < 200; ++i) {
        auto server = std::make_shared<server_handler>(nullptr, true);
        std::thread worker([server] { server->run(); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(i * 3);
        while (std::chrono::steady_clock::now() < until) {
        }
        server->stop();
        worker.join();
        EXPECT_EQ(server->failure(), "") << "attempt " << i;
    }
}

TEST(ServerHandler, StopTwiceWhileServingAndAfterwardsIsHarmless) {
    running_gateway gateway(false);
    ASSERT_NE(gateway.port(), 0);
    EXPECT_TRUE(answers_version(gateway.port()));
    gateway.server().stop();
    gateway.server().stop();
    gateway.stop();
    gateway.server().stop();
    EXPECT_EQ(gateway.server().failure(), "");
    EXPECT_FALSE(http_client(gateway.port()).connected());
}

TEST(ServerHandler, APortInUseEndsRunWithAClearFailure) {
    running_gateway first(false);
    ASSERT_NE(first.port(), 0);
    ::setenv("ZELTGATEWAY_PORT", std::to_string(first.port()).c_str(), 1);
    server_handler second(nullptr, false);
    second.run();
    EXPECT_EQ(second.wait_until_serving(), 0);
    const std::string failure = second.failure();
    EXPECT_NE(failure.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())), std::string::npos) << failure;
    EXPECT_NE(failure.find("Address already in use"), std::string::npos) << failure;
    EXPECT_TRUE(answers_version(first.port()));
}

TEST(ServerHandler, ListensOnLoopbackOnlyUnlessTheRegistryWidensIt) {
    {
        running_gateway gateway(false);
        EXPECT_TRUE(answers_version(gateway.port()));
        // 127.0.0.2 is this computer too, but not the address listened on.
        EXPECT_FALSE(http_client(gateway.port(), "127.0.0.2").connected());
    }
    const auto key = platform::registry_key::create(platform::registry_hive::current_user, gateway_key);
    ASSERT_TRUE(key.ok()) << key.error().text();
    ASSERT_TRUE(key.value().set_value(u"ListenAddress", platform::text_value(u"0.0.0.0")).ok());

    {
        running_gateway gateway(false);
        http_client other_address(gateway.port(), "127.0.0.2");
        EXPECT_TRUE(answers_version(other_address));
    }
    ASSERT_TRUE(key.value().delete_value(u"ListenAddress").ok());
}

TEST(ServerHandler, KeepsServingWhenDescriptorsRunOutAndReportsItOnce) {
    // The server reports failed accept() calls to the diagnostics file;
    // those reports are the events this test waits for.
    const std::string diag_file = ::testing::TempDir() + "gateway-diag-" + std::to_string(::getpid()) + ".log";
    ::setenv("VEXAL_LOG", "85", 1);
    ::setenv("VEXAL_LOG_FILE", diag_file.c_str(), 1);
    thrift_notices notices;
    running_gateway gateway(false);
    platform::unique_fd diag(::open(diag_file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(diag.valid());
    std::string seen;
    const auto wait_for = [&](const std::string& report) {
        for (int i = 0; i < 1000 && seen.find(report) == std::string::npos; ++i) {
            char chunk[4096];
            const ssize_t n = ::read(diag.get(), chunk, sizeof chunk);
            if (n > 0)
                seen.append(chunk, static_cast<size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return seen.find(report) != std::string::npos;
    };

    // Use up every descriptor but one; the client takes that one, so the
    // server's accept() finds none for the connection.
    rlimit normal{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &normal), 0);
    rlimit low = normal;
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<platform::unique_fd> filler;
    for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;)
        filler.emplace_back(fd);
    filler.pop_back();
    http_client client(gateway.port());
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(wait_for("accept failed")) << seen;
    // The shortage lasts a while; the server keeps trying all along.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    filler.clear();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &normal), 0);
    EXPECT_TRUE(answers_version(client));
    EXPECT_TRUE(answers_version(gateway.port()));
    // One report when the run of failures starts, one when it ends.
    EXPECT_TRUE(wait_for("accept works again")) << seen;
    size_t reports = 0;
    for (size_t at = 0; (at = seen.find("accept failed", at)) != std::string::npos; ++at)
        ++reports;
    EXPECT_EQ(reports, 1u) << seen;
    EXPECT_EQ(notices.lines(), std::vector<std::string>{});
    ::unlink(diag_file.c_str());
}

TEST(ServerHandler, AClientThatSendsNothingDelaysNoOne) {
    running_gateway gateway(false);
    http_client silent(gateway.port());
    http_client half_a_head(gateway.port());
    ASSERT_TRUE(half_a_head.send("POST / HTTP/1.1\r\nContent-Len"));
    http_client half_a_body(gateway.port());
    ASSERT_TRUE(half_a_body.send("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n[1,"));
    EXPECT_TRUE(answers_version(gateway.port()));
}

TEST(ServerHandler, StopEndsOpenConnectionsBeforeRunReturns) {
    running_gateway gateway(false);
    http_client idle(gateway.port());
    http_client busy(gateway.port());
    ASSERT_TRUE(busy.send(post_request(version_call)));
    ASSERT_EQ(body_of(busy.read_response()), version_reply);
    ASSERT_TRUE(idle.send("POST / HTTP/1.1\r\n"));

    // run() returns only once both connection threads have ended, and
    // ending them closes their sockets.
    gateway.stop();
    EXPECT_EQ(idle.read_until_closed(), "");
    EXPECT_EQ(busy.read_until_closed(), "");
}

TEST(ServerHandler, StopEndsAConnectionThatReadsNothing) {
    running_gateway gateway(false);
    // A file far larger than the socket buffers: the server's send blocks
    // once they are full, since the client reads only the first bytes.
    const large_www_file large(64 << 20);
    http_client reader(gateway.port());
    ASSERT_TRUE(reader.send("GET " + large.uri() + " HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(reader.wait_for_answer());

    std::promise<void> stopped;
    std::future<void> stop_returned = stopped.get_future();
    std::thread stopper([&] {
        gateway.stop();
        stopped.set_value();
    });
    // The wait is only a safety net: a stop that works returns at once.
    EXPECT_TRUE(stop_returned.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
        << "run() still waits for the connection that reads nothing";
    reader.close();  // lets a stuck server go on, so the test ends either way
    stopper.join();
}

TEST(ServerHandler, ServesManyClientsAtOnce) {
    running_gateway gateway(false);
    constexpr int clients = 100;
    constexpr int calls = 10;
    std::vector<std::future<int>> answered;
    for (int i = 0; i < clients; ++i) {
        answered.push_back(std::async(std::launch::async, [port = gateway.port()] {
            http_client client(port);
            int good = 0;
            for (int n = 0; n < calls; ++n) {
                client.send(post_request(version_call));
                good += body_of(client.read_response()) == version_reply;
            }
            return good;
        }));
    }
    for (auto& result : answered)
        EXPECT_EQ(result.get(), calls);
}

}  // namespace
