// The RPC service on the wire: real HTTP exchanges with a running server,
// compared byte for byte.
#include <gtest/gtest.h>

#include <thrift/config.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/gateway/harness/http_client.h"
#include "tests/gateway/harness/log_page.h"
#include "tests/gateway/harness/rpc_calls.h"
#include "tests/gateway/harness/running_gateway.h"

namespace {

using namespace gateway_test;

// The whole expected reply: without_date turns the date value into *, the Server header names the
// Thrift library's PACKAGE_VERSION, and the connection is kept alive.
std::string rpc_response(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nDate: *\r\nServer: Thrift/" PACKAGE_VERSION
           "\r\nAccess-Control-Allow-Origin: *\r\nContent-Type: application/x-thrift\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: Keep-Alive\r\n\r\n" + body;
}

// A call message in the JSON form [protocol version, name, message type, sequence, arguments] with
// type 1; e.g. send_command_call(3, "{}") gives [1,"send_command",1,3,{}]. Replies use type 2 and
// exceptions type 3.
std::string send_command_call(int seq, const std::string& arguments) {
    return R"([1,"send_command",1,)" + std::to_string(seq) + "," + arguments + "]";
}

// The last `count` record lines of the log page, without their times.
std::vector<std::string> last_records(int port, size_t count) {
    std::vector<std::string> records = records_of(body_of(get_response(port, "/logs")));
    // Keeps only the tail: five records with count 3 lose the first two, and fewer records than
    // count are returned whole.
    if (records.size() > count)
        records.erase(records.begin(), records.end() - static_cast<long>(count));
    return records;
}

class RpcWire : public ::testing::Test {
protected:
    // The log page is on so that tests can read the records their calls add.
    running_gateway gateway_{true};
};

TEST_F(RpcWire, AnswersTheDocumentedExamplesOnOneConnection) {
    const struct {
        const char* name;
        std::string call;
        std::string reply;
    } cases[] = {
        {"get_version", version_call, version_reply},
        {"send_command",
         R"([1,"send_command",1,7,{"1":{"i32":0},"2":{"str":"c"},"3":{"str":"s"},"4":{"set":["str",2,"a","b"]}}])",
         R"([1,"send_command",2,7,{}])"},
        {"sequence numbers come back", R"([1,"get_version",1,-5,{}])",
         R"json([1,"get_version",2,-5,{"0":{"str":"Zentrik Lumadoc (version 5.1)"}}])json"},
    };
    // One connection for all cases: each reply must leave it open for the next, and the negative
    // sequence -5 must come back unchanged.
    http_client client(gateway_.port());
    ASSERT_TRUE(client.connected());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(client.send(post_request(c.call)));
        const std::string response = client.read_response();
        EXPECT_EQ(without_date(response), rpc_response(c.reply));
        EXPECT_TRUE(has_http_date(response)) << response;
    }
}

TEST_F(RpcWire, UnknownMethodIsAnExceptionAndTheConnectionGoesOn) {
    http_client client(gateway_.port());
    ASSERT_TRUE(client.send(post_request(R"([1,"ping",1,9,{"1":{"i32":3}}])")));
    // An unknown method gets an exception message (type 3) under the same name and sequence, with
    // the text in field 1 and 1 in field 2.
    EXPECT_EQ(without_date(client.read_response()),
              rpc_response(R"([1,"ping",3,9,{"1":{"str":"Invalid method name: 'ping'"},"2":{"i32":1}}])"));

    ASSERT_TRUE(client.send(post_request(version_call)));
    EXPECT_EQ(body_of(client.read_response()), version_reply);
}

TEST_F(RpcWire, ReadsArgumentsAsTheProcessorDefinesThem) {
    // Sorting is by bytes: from b, a, b, C the uppercase C comes first and the second b is
    // dropped, leaving three records; a field of the wrong type, like 1 as a string or 2 as an
    // i32, is read as absent.
    const struct {
        const char* name;
        std::string arguments;
        std::vector<std::string> records;  // added by this call, numbered by call
    } cases[] = {
        {"field 1 sent as a string counts as missing",
         R"({"1":{"str":"1"},"2":{"str":"c"},"3":{"str":"s"},"4":{"set":["str",1,"a"]}})",
         {R"([0] send_command(CREATE_PDF, "c", "s", "a"))"}},
        {"duplicates collapse and elements come sorted",
         R"({"1":{"i32":1},"2":{"str":"c"},"3":{"str":"s"},"4":{"set":["str",4,"b","a","b","C"]}})",
         {R"([1] send_command(CONVERT_WITH_ASSISTANT, "c", "s", "C"))",
          R"([1] send_command(CONVERT_WITH_ASSISTANT, "c", "s", "a"))",
          R"([1] send_command(CONVERT_WITH_ASSISTANT, "c", "s", "b"))"}},
        {"no fields: command 0, empty strings, no documents", "{}", {}},
        {"unknown command value",
         R"({"1":{"i32":7},"4":{"set":["str",1,"d"]}})",
         {R"([3] send_command(n/a, "", "", "d"))"}},
        {"unknown fields are skipped",
         R"({"9":{"str":"x"},"2":{"i32":5},"4":{"set":["str",1,"e"]}})",
         {R"([4] send_command(CREATE_PDF, "", "", "e"))"}},
        {"UTF-8 and escapes arrive decoded",
         R"({"2":{"str":"k\u00f6ln"},"3":{"str":"a\"b"},"4":{"set":["str",1,"\u20ac"]}})",
         {"[5] send_command(CREATE_PDF, \"k\xC3\xB6ln\", \"a\"b\", \"\xE2\x82\xAC\")"}},
    };
    http_client client(gateway_.port());
    // Sequences start at 1, while record numbers count calls from 0: the empty-fields call is call
    // 2 and adds no record, so the next case shows [3].
    int seq = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(client.send(post_request(send_command_call(++seq, c.arguments))));
        EXPECT_EQ(body_of(client.read_response()), R"([1,"send_command",2,)" + std::to_string(seq) + ",{}]");
        // A call without documents adds no record, so there is nothing to compare.
        if (!c.records.empty()) {
            EXPECT_EQ(last_records(gateway_.port(), c.records.size()), c.records);
        }
    }
}

TEST_F(RpcWire, NonCallMessagesEndTheConnectionWithoutAnAnswer) {
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"reply", R"([1,"get_version",2,7,{}])"},
        {"exception", R"([1,"get_version",3,7,{}])"},
        {"wrong protocol version", R"([2,"get_version",1,7,{}])"},
        {"not JSON", "hello"},
        {"negative set size", send_command_call(1, R"({"4":{"set":["str",-1]}})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http_client client(gateway_.port());
        ASSERT_TRUE(client.send(post_request(c.message)));
        // Each such message ends the connection with no byte sent; a fresh connection must still
        // get the version.
        EXPECT_EQ(client.read_until_closed(), "");

        http_client next(gateway_.port());
        ASSERT_TRUE(next.send(post_request(version_call)));
        EXPECT_EQ(body_of(next.read_response()), version_reply);
    }
}

TEST_F(RpcWire, ConcurrentCallsLoseNoCountAndSeeOneVersion) {
    constexpr int clients = 16;
    constexpr int calls = 25;
    std::vector<std::thread> threads;
    // One counter per thread, written only by its own thread, so no lock is needed; they are read
    // after the joins.
    std::vector<int> failures(clients, 0);
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([this, i, &failures] {
            http_client client(gateway_.port());
            for (int n = 0; n < calls; ++n) {
                // Every client reuses sequences 0 to 24; each reply must still carry the sequence
                // of its own connection's call.
                client.send(post_request(send_command_call(n, R"({"4":{"set":["str",1,"x"]}})")));
                failures[i] +=
                    body_of(client.read_response()) != R"([1,"send_command",2,)" + std::to_string(n) + ",{}]";
                client.send(post_request(version_call));
                failures[i] += body_of(client.read_response()) != version_reply;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < clients; ++i)
        EXPECT_EQ(failures[i], 0) << "client " << i;

    http_client client(gateway_.port());
    client.send(post_request(send_command_call(1, R"({"4":{"set":["str",1,"last"]}})")));
    client.read_response();
    // 16 × 25 = 400 send_command calls took numbers 0 to 399, so the next is [400]; a count lost
    // between racing calls would show a lower number. The get_version calls take no number.
    EXPECT_EQ(last_records(gateway_.port(), 1),
              std::vector<std::string>{"[" + std::to_string(clients * calls) +
                                       R"(] send_command(CREATE_PDF, "", "", "last"))"});
}

}  // namespace
