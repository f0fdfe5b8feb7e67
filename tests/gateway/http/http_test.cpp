// The HTTP surface of the gateway: static files, 404, OPTIONS and the
// requests it refuses, against a running server with a test "www-data"
// folder beside the test program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "http_client.h"
#include "rpc_calls.h"
#include "running_gateway.h"
#include "tests/support/read_whole_file.h"
#include "www_data.h"

namespace {

using namespace gateway_test;

// Reads the file straight from disk, so each expected answer is built from the bytes the server
// should send.
std::string file_in_www_data(const std::string& name) {
    return read_whole_file(www_data_path(name));
}

// The server ends each file with CRLF, so Content-Length is the file size plus 2: 1000 bytes give
// 1002 and an empty file gives 2. Date is "*" to match without_date.
std::string file_response(const std::string& type, const std::string& content) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(content.size() + 2) +
           "\r\nAccess-Control-Allow-Origin: *\r\nDate: *\r\n\r\n" + content + "\r\n";
}

// The exact 404 answer after without_date; a Content-Length of 9 is the length of "Not Found".
const std::string not_found = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\nDate: *\r\n\r\nNot Found";


// Each test gets a fresh server on a free port, stopped and joined when the test ends.
class Http : public ::testing::Test {
protected:
    // Sends `request` on a new connection; the whole answer up to the close.
    std::string exchange(const std::string& request) {
        // read_until_closed returns only once the server ends the connection (or the 20 s net runs
        // out), so each exchange also checks that the server closes after one answer.
        http_client client(gateway_.port());
        EXPECT_TRUE(client.send(request));
        return client.read_until_closed();
    }

    running_gateway gateway_{false};
};

TEST_F(Http, ServesStaticFilesWithTheirTypeAndATrailingLineEnd) {
    // Each case gives the URI sent, the file whose bytes are expected and the expected type; the
    // type follows the extension as written, so ".HTML" is text/plain.
    const struct {
        const char* name;
        const char* uri;
        const char* file;
        const char* type;
    } cases[] = {
        {"slash is index.html", "/", "index.html", "text/html"},
        {"index.html by name", "/index.html", "index.html", "text/html"},
        {"extension case matters", "/page.HTML", "page.HTML", "text/plain"},
        {"png", "/logo.png", "logo.png", "image/png"},
        {"script", "/script.js", "script.js", "application/javascript"},
        {"in a subfolder", "/sub/inner.css", "sub/inner.css", "text/css"},
        {"1000 bytes are sent with a length of 1002", "/thousand.bin", "thousand.bin", "text/plain"},
        {"an empty file has a length of 2", "/empty.txt", "empty.txt", "text/plain"},
        {"a doubled slash stays inside", "//index.html", "index.html", "text/html"},
        {"a link that stays inside is followed", "/inside-link.html", "index.html", "text/html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = file_in_www_data(c.file);
        const std::string answer = exchange(std::string("GET ") + c.uri + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        // One answer, then the connection ends.
        EXPECT_EQ(without_date(answer), file_response(c.type, content));
        // without_date hides the value, so its form is checked on its own here.
        EXPECT_TRUE(has_http_date(answer)) << answer;
    }
    // Confirms the fixture file really has 1000 bytes, so the case with a length of 1002 means
    // what its name says.
    EXPECT_EQ(file_in_www_data("thousand.bin").size(), 1000u);
}

TEST_F(Http, AnswersNotFoundForWhatIsNoFileInside) {
    const struct {
        const char* name;
        const char* uri;
    } cases[] = {
        {"missing file", "/missing.html"},
        {"queries are part of the name", "/index.html?x=1"},
        {"percent escapes are not decoded", "/index%2ehtml"},
        {"a folder", "/sub"},
        {"a folder with a slash", "/sub/"},
        {"absolute link to outside", "/absolute-link.txt"},
        {"relative link to outside", "/relative-link.txt"},
        {"a path through a file", "/index.html/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These requests carry no Host header and are still answered.
        EXPECT_EQ(without_date(exchange(std::string("GET ") + c.uri + " HTTP/1.1\r\n\r\n")), not_found);
    }
}

TEST_F(Http, RefusedRequestsEndTheConnectionWithoutAnAnswer) {
    const struct {
        const char* name;
        const char* request;
    } cases[] = {
        {"parent folder", "GET /../secret.txt HTTP/1.1\r\n\r\n"},
        {"parent folder inside the path", "GET /a/../b HTTP/1.1\r\n\r\n"},
        {"two dots anywhere", "GET /x..y HTTP/1.1\r\n\r\n"},
        {"absolute form", "GET http://localhost:9090/index.html HTTP/1.1\r\n\r\n"},
        {"relative URI", "GET index.html HTTP/1.1\r\n\r\n"},
        {"HEAD", "HEAD / HTTP/1.1\r\n\r\n"},
        {"lower-case get", "get / HTTP/1.1\r\n\r\n"},
        {"lower-case post", "post / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"},
        {"PUT", "PUT / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"},
        {"DELETE", "DELETE / HTTP/1.1\r\n\r\n"},
        {"no blank in the request line", "GET\r\n\r\n"},
        {"no protocol version", "GET /index.html\r\n\r\n"},
        {"only blanks after the method", "GET    \r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty string means the server closed without writing a byte: two dots anywhere in the
        // URI, a URI that does not start with "/", HEAD, PUT, DELETE, lower-case methods and a
        // request line missing its URI or version are all refused this way.
        EXPECT_EQ(exchange(c.request), "");
    }
}

TEST_F(Http, OptionsGetsThePreflightAnswerWithoutABody) {
    // "*" is the asterisk form; all four URIs get the same answer, whether or not a file exists
    // there.
    for (const char* uri : {"/", "/rpc", "/missing", "*"}) {
        SCOPED_TRACE(uri);
        const std::string answer = exchange(std::string("OPTIONS ") + uri +
                                            " HTTP/1.1\r\nOrigin: http://example.com\r\n"
                                            "Access-Control-Request-Method: POST\r\n\r\n");
        // The preflight answer has no Content-Length and no body, and puts Date before the CORS
        // headers.
        EXPECT_EQ(without_date(answer),
                  "HTTP/1.1 200 OK\r\nDate: *\r\nAccess-Control-Allow-Origin: *\r\n"
                  "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                  "Access-Control-Allow-Headers: Content-Type\r\n\r\n");
        EXPECT_TRUE(has_http_date(answer)) << answer;
    }
}

TEST_F(Http, PostToAnyUriIsAnRpcCall) {
    // A POST is taken as an RPC call whatever its URI, even the name of a static file or one
    // without a leading slash.
    for (const char* uri : {"/", "/rpc", "/index.html", "anything"}) {
        SCOPED_TRACE(uri);
        http_client client(gateway_.port());
        ASSERT_TRUE(client.send(post_request(version_call, uri)));
        EXPECT_EQ(body_of(client.read_response()), version_reply);
    }
}

TEST_F(Http, ChunkedPostBodiesAreRead) {
    http_client client(gateway_.port());
    // The call is split at byte 10 into two chunks; std::hex writes the chunk sizes in hexadecimal
    // as chunked encoding requires, and the chunk of size 0 ends the body.
    const std::string half = version_call.substr(0, 10);
    const std::string rest = version_call.substr(10);
    std::ostringstream request;
    request << "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
            << std::hex << half.size() << "\r\n" << half << "\r\n" << rest.size() << "\r\n" << rest << "\r\n0\r\n\r\n";
    ASSERT_TRUE(client.send(request.str()));
    EXPECT_EQ(body_of(client.read_response()), version_reply);
}

TEST_F(Http, AGetWithABodyIsAnsweredThenTheBodyIsAnRpcCall) {
    http_client client(gateway_.port());
    ASSERT_TRUE(client.send("GET /missing HTTP/1.1\r\nContent-Length: " + std::to_string(version_call.size()) +
                            "\r\n\r\n" + version_call));
    // The GET is answered first with the 404 for /missing; the bytes given as its body are then
    // read as a request of their own and answered as the version call.
    EXPECT_EQ(without_date(client.read_response()), not_found);
    EXPECT_EQ(body_of(client.read_response()), version_reply);
}

}  // namespace
