// What one client may hold: a connection no longer than its limits allow,
// no more memory than a head line, a head or a body, and no more than its
// share of the connections. Each case runs against a server with short
// limits set through its settings, so that it ends in a second or two.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "tests/gateway/harness/gateway_settings.h"
#include "tests/gateway/harness/http_client.h"
#include "tests/gateway/harness/rpc_calls.h"
#include "tests/gateway/harness/running_gateway.h"
#include "tests/gateway/harness/www_data.h"

namespace {

using namespace gateway_test;

// Sends `bytes` one at a time, 20 ms apart, until the server ends the
// connection; false when it kept the connection through all of them.
bool trickle(http_client& client, const std::string& bytes) {
    for (char c : bytes) {
        if (!client.send(std::string(1, c)) || client.ended_already())
            return true;
        ::poll(nullptr, 0, 20);
    }
    return false;
}

// An endless header field, as a client that never ends its head sends it.
std::string endless_field(size_t size) {
    return "X-Filler: " + std::string(size, 'x');
}

// The peak resident memory of this process (the server runs in it), bytes.
size_t peak_memory() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

// The refusal the server answers for `status` ("413 Content Too Large").
std::string refusal(const std::string& status) {
    const std::string reason = status.substr(status.find(' ') + 1);
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(reason.size()) +
           "\r\nConnection: close\r\nDate: *\r\n\r\n" + reason;
}

TEST(Limits, SlowClientsLoseTheirConnectionWithoutAnAnswer) {
    gateway_settings settings;
    settings.number(u"HeadTimeoutSeconds", 1).number(u"IdleTimeoutSeconds", 1);
    running_gateway gateway(false);
    const struct {
        const char* name;
        std::function<void(http_client&)> act;  // what the client does before it waits
    } cases[] = {
        {"silent after connecting", [](http_client&) {}},
        {"half a head", [](http_client& c) { c.send("POST / HTTP/1.1\r\nContent-Len"); }},
        {"a head trickled in byte by byte, each read in time",
         [](http_client& c) { EXPECT_TRUE(trickle(c, "POST / HTTP/1.1\r\n" + endless_field(1000))); }},
        {"kept alive after a call, then silent", [](http_client& c) { EXPECT_TRUE(answers_version(c)); }},
        {"a later head trickled in",
         [](http_client& c) {
             EXPECT_TRUE(answers_version(c));
             EXPECT_TRUE(trickle(c, "POST / HTTP/1.1\r\n" + endless_field(1000)));
         }},
        {"half a body", [](http_client& c) { c.send("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n[1,"); }},
        {"a body trickled in",
         [](http_client& c) {
             c.send("POST / HTTP/1.1\r\nContent-Length: 1000\r\n\r\n");
             EXPECT_TRUE(trickle(c, std::string(1000, ' ')));
         }},
    };
    // All at once: each case takes about as long as its limit.
    std::vector<std::future<std::pair<bool, std::string>>> ends;
    for (const auto& c : cases) {
        ends.push_back(std::async(std::launch::async, [&gateway, &c] {
            http_client client(gateway.port());
            c.act(client);
            const bool ended = client.ended_by_server();
            return std::make_pair(ended, client.read_until_closed());
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto [ended, answer] = ends[i].get();
        EXPECT_TRUE(ended) << "the server kept the connection open";
        EXPECT_EQ(answer, "");
    }
    EXPECT_TRUE(answers_version(gateway.port()));
}

TEST(Limits, AClientThatReadsNoAnswerLosesItsConnection) {
    gateway_settings settings;
    settings.number(u"IdleTimeoutSeconds", 1).number(u"MaxConnections", 1);
    running_gateway gateway(false);
    // Far more than the socket buffers hold: the server's sending stalls.
    const large_www_file large(64 << 20);
    http_client reader(gateway.port());
    ASSERT_TRUE(reader.send("GET " + large.uri() + " HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(reader.wait_for_answer());

    // The one place is the reader's until the server gives up on it; then
    // a new client is served.
    bool served = false;
    for (int attempt = 0; attempt < 200 && !served; ++attempt) {
        http_client next(gateway.port());
        served = answers_version(next);
        if (!served)
            ::poll(nullptr, 0, 100);
    }
    EXPECT_TRUE(served);
}

// Starts a GET of a file far larger than the socket buffers and reads
// nothing: the connection stays busy sending its answer.
void hold_busy(http_client& client, const large_www_file& large) {
    ASSERT_TRUE(client.send("GET " + large.uri() + " HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(client.wait_for_answer());
}

// At the cap a new client is served at once: the oldest connection that
// waits for a request head (the first or the next) makes room, never one
// busy with a request.
TEST(Limits, AtTheCapTheOldestConnectionWaitingForAHeadMakesRoom) {
    gateway_settings settings;
    // Only the cap, not a deadline, can end a connection within the test.
    settings.number(u"MaxConnections", 3).number(u"HeadTimeoutSeconds", 600).number(u"IdleTimeoutSeconds", 600);
    running_gateway gateway(false);
    const large_www_file large(64 << 20);
    std::vector<http_client> held;  // oldest first
    held.emplace_back(gateway.port());
    hold_busy(held[0], large);
    held.emplace_back(gateway.port());
    ASSERT_TRUE(held[1].send("POST / HTTP/1.1\r\nContent-Len"));  // half a head
    held.emplace_back(gateway.port());
    ASSERT_TRUE(answers_version(held[2]));  // idle, kept alive

    const struct {
        const char* name;
        std::vector<bool> ended;  // of held[1...], after the newcomer was served
    } steps[] = {
        {"the half head gives way", {true, false}},
        {"then the idle one", {true, true, false}},
        {"then the first newcomer, idle after its call", {true, true, true, false}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        held.emplace_back(gateway.port());
        EXPECT_TRUE(answers_version(held.back()));
        for (size_t i = 0; i < step.ended.size(); ++i)
            EXPECT_EQ(held[i + 1].ended_already(), step.ended[i]) << "connection " << i + 1;
    }
    // The busy one was never cut short: its whole answer comes.
    EXPECT_GT(held[0].read_until_closed().size(), size_t{64} << 20);
}

TEST(Limits, WhenEveryConnectionIsBusyOneMoreIsRefusedAtOnce) {
    gateway_settings settings;
    settings.number(u"MaxConnections", 2).number(u"HeadTimeoutSeconds", 600).number(u"IdleTimeoutSeconds", 600);
    running_gateway gateway(false);
    const large_www_file large(64 << 20);
    std::vector<http_client> held;
    held.emplace_back(gateway.port());
    hold_busy(held[0], large);
    held.emplace_back(gateway.port());
    hold_busy(held[1], large);

    for (int i = 0; i < 3; ++i) {
        http_client refused(gateway.port());
        EXPECT_TRUE(refused.ended_by_server());
        EXPECT_EQ(refused.read_until_closed(), "");
    }
    // A place that comes free is taken again; the busy ones were never cut short.
    EXPECT_GT(held[1].read_until_closed().size(), size_t{64} << 20);
    bool served = false;
    for (int attempt = 0; attempt < 200 && !served; ++attempt) {
        http_client next(gateway.port());
        served = answers_version(next);
        if (!served)
            ::poll(nullptr, 0, 50);
    }
    EXPECT_TRUE(served);
    EXPECT_GT(held[0].read_until_closed().size(), size_t{64} << 20);
}

TEST(Limits, ConnectionsStayWithinHalfTheDescriptorLimit) {
    gateway_settings settings;
    settings.number(u"HeadTimeoutSeconds", 600);
    // The server takes its cap from the limit it starts with.
    rlimit normal{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &normal), 0);
    rlimit low = normal;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    running_gateway gateway(false);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &normal), 0);

    std::vector<http_client> held;
    for (int i = 0; i < 32; ++i) {
        held.emplace_back(gateway.port());
        ASSERT_TRUE(answers_version(held.back())) << "connection " << i;
    }
    // The 33rd takes the place of the oldest, idle since its call.
    http_client one_more(gateway.port());
    EXPECT_TRUE(answers_version(one_more));
    EXPECT_TRUE(held.front().ended_already());
    EXPECT_FALSE(held[1].ended_already());
    EXPECT_TRUE(answers_version(held.back()));
}

TEST(Limits, HeadsAndBodiesBeyondTheirLimitsAreRefused) {
    gateway_settings settings;
    settings.number(u"MaxBodyBytes", 1 << 20);
    running_gateway gateway(false);
    const std::string chunk(1 << 16, 'x');
    const struct {
        const char* name;
        std::string head;      // sent first
        size_t endless_bytes;  // then this many more bytes of 'x'
        std::string answer;
    } cases[] = {
        {"a head line without CR LF", "POST / HTTP/1.1\r\nX-Filler: ", 64 << 20,
         refusal("431 Request Header Fields Too Large")},
        {"a request line without CR LF", "GET /", 64 << 20, refusal("431 Request Header Fields Too Large")},
        {"a header line of 9 KiB", "POST / HTTP/1.1\r\n" + endless_field(9 << 10) + "\r\n\r\n", 0,
         refusal("431 Request Header Fields Too Large")},
        {"a head of 65 KiB in short lines",
         [] {
             std::string head = "POST / HTTP/1.1\r\n";
             while (head.size() < (65 << 10))
                 head += "X-Filler: 12345678901234567890\r\n";
             return head + "\r\n";
         }(),
         0, refusal("431 Request Header Fields Too Large")},
        {"endless empty lines before the request",
         [] {
             std::string head;
             while (head.size() <= (64 << 10))
                 head += "\r\n";
             return head;
         }(),
         0, refusal("431 Request Header Fields Too Large")},
        {"a body over the limit, refused before it is sent",
         "POST / HTTP/1.1\r\nContent-Length: " + std::to_string((1 << 20) + 1) + "\r\n\r\n", 0,
         refusal("413 Content Too Large")},
        {"a body over the limit, sent", "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(64 << 20) + "\r\n\r\n",
         64 << 20, refusal("413 Content Too Large")},
        {"a chunked body over the limit", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4000000\r\n", 64 << 20,
         refusal("413 Content Too Large")},
    };
    const size_t peak_before = peak_memory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http_client client(gateway.port());
        ASSERT_TRUE(client.send(c.head));
        // The server stops taking the bytes long before they are all sent.
        for (size_t sent = 0; sent < c.endless_bytes && client.send(chunk); sent += chunk.size()) {
        }
        client.finish_sending();
        EXPECT_TRUE(client.ended_by_server());
        EXPECT_EQ(without_date(client.read_until_closed()), c.answer);
        EXPECT_TRUE(answers_version(gateway.port()));
    }
    // Hundreds of megabytes went to the server; it kept none of them.
    EXPECT_LT(peak_memory(), peak_before + (32 << 20));
}

}  // namespace
