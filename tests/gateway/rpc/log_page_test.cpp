// The log page "/logs": on when the caller says so, else a static lookup.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "http_client.h"
#include "running_gateway.h"

namespace {

using namespace gateway_test;

void send_documents(int port, const std::string& documents) {
    http_client client(port);
    client.send(post_request(R"([1,"send_command",1,1,{"1":{"i32":0},"2":{"str":"c"},"3":{"str":"s"},"4":{"set":["str",)" +
                             documents + "]}}]"));
    client.read_response();
}

// A ctime text as the log writes it: "Wed Dec 16 21:51:18 2026".
const std::string time_form = R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})";

TEST(LogPage, ShowsTheTitleAndTheConstructionRecords) {
    running_gateway gateway(true);
    const std::string response = get_response(gateway.port(), "/logs");
    const std::string page = body_of(response);
    EXPECT_EQ(without_date(response), "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                          std::to_string(page.size()) +
                                          "\r\nAccess-Control-Allow-Origin: *\r\nDate: *\r\n\r\n" + page);
    const std::regex expected(time_form + ", Zentrik Lumadoc \\(version 5\\.1\\) GateWay started\n" +
                              "-{54}\n" +
                              "\\[\\.\\.\\.\\] " + time_form + ", DMS_connector_handler::DMS_connector_handler\n" +
                              "\\[\\.\\.\\.\\] " + time_form + ", ZeltGateWayHandler\\(\\)\n");
    EXPECT_TRUE(std::regex_match(page, expected)) << page;
}

TEST(LogPage, NumbersCallsAndKeepsTheLatestElevenRecords) {
    running_gateway gateway(true);
    send_documents(gateway.port(), R"(2,"b","a")");
    for (int i = 1; i <= 10; ++i)
        send_documents(gateway.port(), "1,\"d" + std::to_string(i) + "\"");

    const std::string page = body_of(get_response(gateway.port(), "/logs"));
    std::string expected = time_form + ", Zentrik Lumadoc \\(version 5\\.1\\) GateWay started\n-{54}\n";
    // 2 + 2 + 10 records were added; the first three have gone.
    expected += "\\[0\\] " + time_form + R"(, send_command\(CREATE_PDF, "c", "s", "b"\))" + "\n";
    for (int i = 1; i <= 10; ++i)
        expected += "\\[" + std::to_string(i) + "\\] " + time_form + R"(, send_command\(CREATE_PDF, "c", "s", "d)" +
                    std::to_string(i) + "\"\\)\n";
    EXPECT_TRUE(std::regex_match(page, std::regex(expected))) << page;
}

TEST(LogPage, OffMeansLogsIsAStaticFile) {
    running_gateway gateway(false);
    EXPECT_EQ(without_date(get_response(gateway.port(), "/logs")),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 22\r\n"
              "Access-Control-Allow-Origin: *\r\nDate: *\r\n\r\nthe file named logs\n\r\n");
}

}  // namespace
