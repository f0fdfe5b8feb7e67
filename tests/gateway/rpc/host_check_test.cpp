// Which Host the gateway answers, and which answers other sites may read:
// a page of another site, even one whose name points at this computer,
// can neither call the gateway nor read its log.
#include <gtest/gtest.h>

#include <string>

#include "tests/gateway/harness/gateway_settings.h"
#include "tests/gateway/harness/http_client.h"
#include "tests/gateway/harness/rpc_calls.h"
#include "tests/gateway/harness/running_gateway.h"

namespace {

using namespace gateway_test;

// The 421 answer for a Host that is not allowed. 19 is the length of "Misdirected Request", and
// the connection is closed. Answers are compared after without_date, which is why the Date value
// is written as *.
const std::string misdirected =
    "HTTP/1.1 421 Misdirected Request\r\nContent-Type: text/plain\r\nContent-Length: 19\r\nConnection: close\r\n"
    "Date: *\r\n\r\nMisdirected Request";

// The whole answer to a GET of "/logs" whose head carries `host_lines`.
std::string get_logs(int port, const std::string& host_lines) {
    http_client client(port);
    // Each line in host_lines must end in CR LF; the added CR LF is the empty line that ends the
    // head.
    client.send("GET /logs HTTP/1.1\r\n" + host_lines + "\r\n");
    return without_date(client.read_until_closed());
}

// rfind at position 0 tests for a prefix. The body must also hold the record written at start-up.
bool is_log_page(const std::string& answer) {
    return answer.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", 0) == 0 &&
           answer.find(" GateWay started\n") != std::string::npos;
}

TEST(HostCheck, AnswersLocalNamesAndRefusesOthers) {
    running_gateway gateway(true);
    // Answered: localhost in any case, any 127.x.x.x address and bracketed [::1], each with or
    // without a numeric port, with the field name in any case and blanks trimmed, and a head with
    // no Host at all. Refused: other names, local names used as a prefix, other addresses, an
    // empty value, a port that is not a number, and [::1] unclosed or unbracketed.
    const struct {
        const char* host_lines;
        bool answered;
    } cases[] = {
        {"Host: localhost\r\n", true},
        {"Host: localhost:9090\r\n", true},
        {"Host: LocalHost:80\r\n", true},
        {"Host: 127.0.0.1\r\n", true},
        {"Host: 127.0.0.1:9090\r\n", true},
        {"Host: 127.1.2.3\r\n", true},
        {"Host: [::1]\r\n", true},
        {"Host: [::1]:9090\r\n", true},
        {"host:   localhost  \r\n", true},
        {"", true},  // no Host: older clients of the suite
        {"Host: evil.example\r\n", false},
        {"Host: evil.example:9090\r\n", false},
        {"Host: localhost.evil.example\r\n", false},
        {"Host: 127.0.0.1.evil.example\r\n", false},
        {"Host: 10.0.0.7\r\n", false},
        {"Host: \r\n", false},
        {"Host: localhost:90x\r\n", false},
        {"Host: [::1\r\n", false},
        {"Host: ::1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host_lines);
        const std::string answer = get_logs(gateway.port(), c.host_lines);
        if (c.answered)
            EXPECT_TRUE(is_log_page(answer)) << answer;
        else
            EXPECT_EQ(answer, misdirected);
    }
    // Two Host fields leave it open which one is meant.
    EXPECT_EQ(get_logs(gateway.port(), "Host: localhost\r\nHost: evil.example\r\n"),
              "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 11\r\nConnection: close\r\n"
              "Date: *\r\n\r\nBad Request");
    // The server still serves after all the refusals, including the 400 for two Host fields.
    EXPECT_TRUE(answers_version(gateway.port()));
}

TEST(HostCheck, AllowedHostsNameFurtherHosts) {
    gateway_settings settings;
    settings.texts(u"AllowedHosts", {u"Gateway.Example", u"10.0.0.7:9090", u"[fd00::5]", u"fd00::6", u"bad host:x"});
    running_gateway gateway(true);
    const struct {
        const char* host;
        bool answered;
    } cases[] = {
        {"gateway.example", true}, {"GATEWAY.EXAMPLE:9090", true}, {"10.0.0.7", true},
        {"10.0.0.7:1234", true},   {"[fd00::5]:9090", true},       {"[fd00::6]", true},
        {"localhost", true},       {"other.example", false},       {"gateway.example.evil", false},
        {"bad host", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string answer = get_logs(gateway.port(), std::string("Host: ") + c.host + "\r\n");
        if (c.answered)
            EXPECT_TRUE(is_log_page(answer)) << answer;
        else
            EXPECT_EQ(answer, misdirected);
    }
}

TEST(HostCheck, EveryMethodIsCheckedAndOnlyTheLogPageStaysPrivate) {
    running_gateway gateway(true);
    // The two field sets differ only in Host and Origin. An Origin of another site with a local
    // Host is still answered, so Host alone decides.
    const std::string evil = "Host: evil.example\r\nOrigin: http://evil.example\r\n";
    const std::string local = "Host: localhost:9090\r\nOrigin: http://dms.example\r\n";
    const struct {
        const char* name;
        std::string request;
        bool cross_origin;  // whether the answer lets other sites read it
    } cases[] = {
        {"log page", "GET /logs HTTP/1.1\r\n" + local + "\r\n", false},
        {"static file", "GET /index.html HTTP/1.1\r\n" + local + "\r\n", true},
        {"preflight", "OPTIONS / HTTP/1.1\r\n" + local + "Access-Control-Request-Method: POST\r\n\r\n", true},
        {"RPC call",
         "POST / HTTP/1.1\r\n" + local + "Content-Length: " + std::to_string(version_call.size()) + "\r\n\r\n" +
             version_call,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http_client client(gateway.port());
        ASSERT_TRUE(client.send(c.request));
        const std::string answer = client.read_response();
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
        // Every answer but the log page carries Access-Control-Allow-Origin: *.
        EXPECT_EQ(answer.find("\r\nAccess-Control-Allow-Origin: *\r\n") != std::string::npos, c.cross_origin) << answer;

        // The same request named for another site gets nothing of it.
        std::string refused_request = c.request;
        // Swaps the local fields for the evil ones in place. Every request holds local exactly
        // once, so find never misses.
        refused_request.replace(refused_request.find(local), local.size(), evil);
        http_client refused(gateway.port());
        ASSERT_TRUE(refused.send(refused_request));
        // Each method, OPTIONS and POST included, gets the same 421 and the connection's end.
        EXPECT_EQ(without_date(refused.read_until_closed()), misdirected);
    }
    EXPECT_TRUE(answers_version(gateway.port()));
}

}  // namespace
