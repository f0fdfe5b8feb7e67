// Bad input ends only its own connection; the server keeps answering.
#include <gtest/gtest.h>

#include <string>

#include "tests/gateway/harness/http_client.h"
#include "tests/gateway/harness/rpc_calls.h"
#include "tests/gateway/harness/running_gateway.h"

namespace {

using namespace gateway_test;

class Robustness : public ::testing::Test {
protected:
    running_gateway gateway_{false};
};

TEST_F(Robustness, BadRequestsEndOnlyTheirOwnConnection) {
    const std::string huge(16 << 20, 'x');
    // The garbage request gets its 16-byte length explicitly, since it holds zero bytes that would
    // otherwise end the text.
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"garbage body", post_request("\x01\x02garbage\xff{[")},
        {"garbage instead of a request", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 16)},
        {"truncated body", "POST / HTTP/1.1\r\nContent-Length: 500\r\n\r\n[1,\"get_version\",1,"},
        {"truncated message", post_request(R"([1,"get_vers)")},
        {"huge garbage body", post_request(huge)},
        {"huge string argument", post_request(R"([1,"send_command",1,1,{"2":{"str":")" + huge + "\"}}]")},
        {"empty body", "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n"},
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n[1,"},
        {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n\r\n"},
        {"deeply nested JSON", post_request("[1,\"get_version\",1,7," + std::string(100000, '[') + "]")},
    };
    // Opened and answered before any bad input and kept open throughout, so each case also shows
    // that an existing connection is untouched.
    http_client bystander(gateway_.port());
    ASSERT_TRUE(answers_version(bystander));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // First pass: the client leaves right after sending, whatever the server has read by
            // then.
            http_client client(gateway_.port());
            client.send(c.request);
            client.close();  // also a client that leaves in the middle
        }
        // Second pass: the whole request goes out and the test waits for the server to close, so
        // each case must end its own connection rather than hang.
        http_client client(gateway_.port());
        client.send(c.request);
        client.finish_sending();
        client.read_until_closed();  // the server ends the connection

        http_client next(gateway_.port());
        EXPECT_TRUE(answers_version(next));
        EXPECT_TRUE(answers_version(bystander));
    }
}

TEST_F(Robustness, RapidConnectAndCloseCyclesLeaveTheServerServing) {
    // 500 short-lived connections; every third one (i % 3 == 1) leaves half a request line before
    // going out of scope, the rest send nothing.
    for (int i = 0; i < 500; ++i) {
        http_client client(gateway_.port());
        ASSERT_TRUE(client.connected()) << "cycle " << i;
        if (i % 3 == 1)
            client.send("GET / HTTP/1.1\r\n");
    }
    http_client client(gateway_.port());
    EXPECT_TRUE(answers_version(client));
}

}  // namespace
