// The log page "/logs": on when the caller says so, else a static lookup.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/gateway/harness/http_client.h"
#include "tests/gateway/harness/log_page.h"
#include "tests/gateway/harness/running_gateway.h"

namespace {

using namespace gateway_test;

// Posts one send_command call with command 0 and the texts "c" and "s", splicing `documents` in
// after the set's element type, so it must hold the count and then the quoted elements, e.g.
// 2,"b","a". Reading the reply waits until the server has handled the call, so its records are on
// the page before the next request.
void send_documents(int port, const std::string& documents) {
    http_client client(port);
    client.send(
        post_request(R"([1,"send_command",1,1,{"1":{"i32":0},"2":{"str":"c"},"3":{"str":"s"},"4":{"set":["str",)" +
                     documents + "]}}]"));
    client.read_response();
}

// A ctime text as the log writes it: "Wed Dec 16 21:51:18 2026".
const std::string time_form = R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})";

// The page is on; before any call it holds only the start line, a rule of 54 dashes and two
// construction records marked [...] instead of a call number.
TEST(LogPage, ShowsTheTitleAndTheConstructionRecords) {
    running_gateway gateway(true);
    const std::string response = get_response(gateway.port(), "/logs");
    const std::string page = body_of(response);
    // No cross-origin header: no other site's page may read the log.
    EXPECT_EQ(without_date(response), "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                          std::to_string(page.size()) + "\r\nDate: *\r\n\r\n" + page);
    const std::regex expected(time_form + ", Zentrik Lumadoc \\(version 5\\.1\\) GateWay started\n" + "-{54}\n" +
                              "\\[\\.\\.\\.\\] " + time_form + ", DMS_connector_handler::DMS_connector_handler\n" +
                              "\\[\\.\\.\\.\\] " + time_form + ", ZeltGateWayHandler\\(\\)\n");
    EXPECT_TRUE(std::regex_match(page, expected)) << page;
}

TEST(LogPage, NumbersCallsAndKeepsTheLatestElevenRecords) {
    running_gateway gateway(true);
    // Call 0 carries two documents and their records come sorted, so "a" is the older one and
    // drops out of the eleven kept, together with the two construction records.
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

// With the page off, /logs is answered as a file: its 22 bytes are the 20 of "the file named
// logs\n" plus a trailing \r\n, and this answer does carry the cross-origin header.
TEST(LogPage, OffMeansLogsIsAStaticFile) {
    running_gateway gateway(false);
    EXPECT_EQ(without_date(get_response(gateway.port(), "/logs")),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 22\r\n"
              "Access-Control-Allow-Origin: *\r\nDate: *\r\n\r\nthe file named logs\n\r\n");
}

TEST(LogPage, KeepsAFewKilobytesOfEachCallersTextsWithControlsEscaped) {
    running_gateway gateway(true);
    // One MiB, far past the 4094 bytes a record keeps of one text.
    const std::string huge(1 << 20, 'c');
    const struct {
        const char* name;
        std::string connector;
        std::string document;
        std::string record;
    } cases[] = {
        {"a huge name is cut with a mark", huge, "d",
         "[0] send_command(CREATE_PDF, \"" + std::string(4094, 'c') + "[... " + std::to_string(huge.size() - 4094) +
             " more bytes]\", \"s\", \"d\")"},
        {"a line break cannot forge a record", "c", "d\n[7] Mon Jan  1 00:00:00 2026, forged",
         R"([1] send_command(CREATE_PDF, "c", "s", "d\n[7] Mon Jan  1 00:00:00 2026, forged"))"},
        {"other controls", "c\r\t\x1b\x7f", "d", R"([2] send_command(CREATE_PDF, "c\r\t\x1b\x7f", "s", "d"))"},
        {"what needs no escape stays", "k\u00f6ln \\\"x\" 100%", "d",
         "[3] send_command(CREATE_PDF, \"k\xC3\xB6ln \\\"x\" 100%\", \"s\", \"d\")"},
    };
    // Each case is one call, so its records are numbered 0 to 3 and the one under test is the
    // last; the first case's mark counts 1048576 - 4094 = 1044482 bytes cut.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The texts go as JSON strings: escapes written the JSON way.
        const auto json = [](const std::string& text) {
            std::string out;
            for (unsigned char ch : text) {
                char escape[8];
                // Six characters and the terminator fit in the eight bytes for every value from 0
                // to 255.
                std::snprintf(escape, sizeof escape, "\\u%04x", ch);
                out += ch < 0x20 || ch == 0x7f || ch == '"' || ch == '\\' ? std::string(escape)
                                                                          : std::string(1, static_cast<char>(ch));
            }
            return out;
        };
        http_client client(gateway.port());
        ASSERT_TRUE(
            client.send(post_request(R"([1,"send_command",1,1,{"1":{"i32":0},"2":{"str":")" + json(c.connector) +
                                     R"("},"3":{"str":"s"},"4":{"set":["str",1,")" + json(c.document) + "\"]}}]")));
        ASSERT_EQ(body_of(client.read_response()), R"([1,"send_command",2,1,{}])");
        // records_of yields the record lines without their times, which is why the expected
        // records hold none.
        const auto records = records_of(body_of(get_response(gateway.port(), "/logs")));
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back(), c.record);
    }

    // However large the callers' texts, the page stays small.
    for (int i = 0; i < 11; ++i)
        send_documents(gateway.port(), "1,\"" + huge + "\"");
    // The bound allows eleven records of at most 4094 text bytes plus the mark and the call's
    // fixed text, under 4300 each, and 200 for the start lines.
    EXPECT_LT(body_of(get_response(gateway.port(), "/logs")).size(), 11u * 4300 + 200);
}

}  // namespace
