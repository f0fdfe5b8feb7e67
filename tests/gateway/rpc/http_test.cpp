// The HTTP surface of the gateway: static files, 404, OPTIONS and the
// requests it refuses, against a running server with a test "www-data"
// folder beside the test program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/gateway/harness/http_client.h"
#include "tests/gateway/harness/rpc_calls.h"
#include "tests/gateway/harness/running_gateway.h"
#include "tests/gateway/harness/thrift_notices.h"
#include "tests/gateway/harness/www_data.h"
#include "tests/support/read_whole_file.h"

namespace {

using namespace gateway_test;

// The expected content comes from the same www-data file the server sends.
std::string file_in_www_data(const std::string& name) {
    return read_whole_file(www_data_path(name));
}

// The server follows each file with CR LF, so Content-Length is the file size plus 2: a 1000-byte
// file gives 1002, an empty one 2. File answers carry Access-Control-Allow-Origin and no
// Connection field.
std::string file_response(const std::string& type, const std::string& content) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(content.size() + 2) +
           "\r\nAccess-Control-Allow-Origin: *\r\nDate: *\r\n\r\n" + content + "\r\n";
}

// 9 is the length of "Not Found". Unlike file answers, this one has no Access-Control-Allow-Origin
// field.
const std::string not_found =
    "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\nDate: *\r\n\r\nNot Found";

// The reason is the status after its first blank: "400 Bad Request" gives "Bad Request" with a
// Content-Length of 11. Refusals close the connection.
std::string refusal(const std::string& status) {
    const std::string reason = status.substr(status.find(' ') + 1);
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(reason.size()) +
           "\r\nConnection: close\r\nDate: *\r\n\r\n" + reason;
}

// A fresh gateway runs for each test, and exchange opens a new connection for each request.
class Http : public ::testing::Test {
protected:
    // Sends `request` on a new connection; the whole answer up to the close.
    std::string exchange(const std::string& request) {
        http_client client(gateway_.port());
        EXPECT_TRUE(client.send(request));
        // Everything up to the close is returned, so a connection ended without an answer reads as
        // an empty string.
        return client.read_until_closed();
    }

    running_gateway gateway_{false};
};

TEST_F(Http, ServesStaticFilesWithTheirTypeAndATrailingLineEnd) {
    // Types come from the extension with its case kept: .HTML is not .html and gets text/plain, as
    // do the .bin and .txt files. A doubled leading slash and a link whose target stays in
    // www-data are served like the file itself.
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
        // The Date check is made on the raw answer, since without_date hides its value.
        EXPECT_TRUE(has_http_date(answer)) << answer;
    }
    // Confirms the fixture size that the case names rely on.
    EXPECT_EQ(file_in_www_data("thousand.bin").size(), 1000u);
}

TEST_F(Http, AnswersNotFoundForWhatIsNoFileInside) {
    // No query is cut off and no percent escape is decoded, so such URIs name no file. Folders,
    // links leading out of www-data and paths that continue past a file also get 404 rather than a
    // refusal.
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
        // These requests carry no Host field, which the host check lets through.
        EXPECT_EQ(without_date(exchange(std::string("GET ") + c.uri + " HTTP/1.1\r\n\r\n")), not_found);
    }
}

TEST_F(Http, RefusedRequestsEndTheConnectionWithoutAnAnswer) {
    // Any ".." in the path, even inside a name, an absolute or relative request target, HEAD, PUT,
    // DELETE, lower-case methods, and a request line without a target or a version all end the
    // connection with nothing sent.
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
        EXPECT_EQ(exchange(c.request), "");
    }
}

TEST_F(Http, OptionsGetsThePreflightAnswerWithoutABody) {
    // "*" is accepted as a target, as are paths that name no file.
    for (const char* uri : {"/", "/rpc", "/missing", "*"}) {
        SCOPED_TRACE(uri);
        const std::string answer = exchange(std::string("OPTIONS ") + uri +
                                            " HTTP/1.1\r\nOrigin: http://example.com\r\n"
                                            "Access-Control-Request-Method: POST\r\n\r\n");
        // The preflight answer has no Content-Length and no body, and here Date comes before the
        // CORS fields.
        EXPECT_EQ(without_date(answer),
                  "HTTP/1.1 200 OK\r\nDate: *\r\nAccess-Control-Allow-Origin: *\r\n"
                  "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                  "Access-Control-Allow-Headers: Content-Type\r\n\r\n");
        EXPECT_TRUE(has_http_date(answer)) << answer;
    }
}

TEST_F(Http, PostToAnyUriIsAnRpcCall) {
    // POST ignores the target: even "anything", a relative target that GET refuses, reaches the
    // RPC handler.
    for (const char* uri : {"/", "/rpc", "/index.html", "anything"}) {
        SCOPED_TRACE(uri);
        http_client client(gateway_.port());
        ASSERT_TRUE(client.send(post_request(version_call, uri)));
        EXPECT_EQ(body_of(client.read_response()), version_reply);
    }
}

TEST_F(Http, ChunkedPostBodiesAreRead) {
    http_client client(gateway_.port());
    // The call is split into a first chunk of 10 bytes and the rest. std::hex writes both sizes in
    // hex, and the 0 chunk ends the body.
    const std::string half = version_call.substr(0, 10);
    const std::string rest = version_call.substr(10);
    std::ostringstream request;
    request << "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
            << std::hex << half.size() << "\r\n"
            << half << "\r\n"
            << rest.size() << "\r\n"
            << rest << "\r\n0\r\n\r\n";
    ASSERT_TRUE(client.send(request.str()));
    EXPECT_EQ(body_of(client.read_response()), version_reply);
}

TEST_F(Http, AGetWithABodyIsAnsweredThenTheBodyIsAnRpcCall) {
    http_client client(gateway_.port());
    // The 404 is read first; then the GET's body draws the RPC reply on the same connection.
    ASSERT_TRUE(client.send("GET /missing HTTP/1.1\r\nContent-Length: " + std::to_string(version_call.size()) +
                            "\r\n\r\n" + version_call));
    EXPECT_EQ(without_date(client.read_response()), not_found);
    EXPECT_EQ(body_of(client.read_response()), version_reply);
}

TEST_F(Http, ABodyWhoseLengthIsNotClearIsRefused) {
    const std::string length = std::to_string(version_call.size());
    const std::string bad_request = refusal("400 Bad Request");
    const std::string too_large = refusal("413 Content Too Large");
    // Repeated or listed lengths pass only when every value is the same. A sign, an empty value or
    // a value that is no number gives 400. A value too large to hold gives 413, even 4294967320,
    // which is 4294967296 + 24 and would wrap to 24, the size of the call. Transfer-Encoding
    // chunked overrides Content-Length.
    const struct {
        const char* name;
        std::string fields;
        std::string body;
        std::string answer;  // empty: the RPC reply
    } cases[] = {
        {"one length", "Content-Length: " + length + "\r\n", version_call, ""},
        {"the same length twice", "Content-Length: " + length + "\r\nContent-length: " + length + "\r\n", version_call,
         ""},
        {"the same length as a list", "Content-Length: " + length + ", " + length + "\r\n", version_call, ""},
        {"two different lengths", "Content-Length: " + length + "\r\nContent-Length: 25\r\n", version_call,
         bad_request},
        {"a list of different lengths", "Content-Length: " + length + ", 25\r\n", version_call, bad_request},
        {"negative", "Content-Length: -1\r\n", version_call, bad_request},
        {"not a number", "Content-Length: abc\r\n", version_call, bad_request},
        {"a plus sign", "Content-Length: +" + length + "\r\n", version_call, bad_request},
        {"empty", "Content-Length: \r\n", version_call, bad_request},
        {"32 bits would read it as 24", "Content-Length: 4294967320\r\n", version_call, too_large},
        {"too large for 64 bits", "Content-Length: 99999999999999999999999\r\n", version_call, too_large},
        {"chunked wins over a length", "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n",
         "18\r\n" + version_call + "\r\n0\r\n\r\n", ""},
        {"a chunk size that is no number", "Transfer-Encoding: chunked\r\n", "zz\r\n\r\n", bad_request},
        {"chunk data without its line end", "Transfer-Encoding: chunked\r\n", "2\r\n[1xx\r\n", bad_request},
    };
    // 0x18 is 24, the "18" chunk size used in the chunked case.
    ASSERT_EQ(version_call.size(), 0x18u);  // the chunk size above
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http_client client(gateway_.port());
        // Host: localhost is sent in every case, so only the length fields decide the outcome.
        ASSERT_TRUE(client.send("POST / HTTP/1.1\r\nHost: localhost\r\n" + c.fields + "\r\n" + c.body));
        if (c.answer.empty()) {
            EXPECT_EQ(body_of(client.read_response()), version_reply);
        } else {
            // Ends the client's sending before it reads the refusal and the close that follows it.
            client.finish_sending();
            EXPECT_EQ(without_date(client.read_until_closed()), c.answer);
        }
        // A fresh connection still gets its reply after each case.
        EXPECT_TRUE(answers_version(gateway_.port()));
    }
}

TEST_F(Http, AHeadThatBreaksHttp11IsRefused) {
    using namespace std::string_literals;
    const std::string bad_request = refusal("400 Bad Request");
    const std::string index = file_response("text/html", file_in_www_data("index.html"));
    // The s suffix keeps the NUL byte in the cases that hold one; a plain literal made into a
    // std::string would end there. Accepted: HTTP/1.0 and 1.1, extra blanks before the version,
    // and a tab or bytes above ASCII in a value. Every other case gives 400: control bytes, NUL, a
    // bare CR or LF, a blank or tab before the colon, folded lines and other versions.
    const struct {
        const char* name;
        std::string head;    // of a GET of /index.html, up to the empty line
        std::string answer;  // the whole answer, up to the close
    } cases[] = {
        {"HTTP/1.1", "GET /index.html HTTP/1.1\r\nHost: localhost\r\n", index},
        {"HTTP/1.0", "GET /index.html HTTP/1.0\r\nHost: localhost\r\n", index},
        {"blanks before the version", "GET /index.html   HTTP/1.1\r\n", index},
        {"a tab inside a value", "GET /index.html HTTP/1.1\r\nUser-Agent: a\tb\r\n", index},
        {"bytes above ASCII in a value", "GET /index.html HTTP/1.1\r\nX-Name: K\xC3\xB6ln\r\n", index},
        {"an unknown version", "GET /index.html HTTP/9.9\r\n", bad_request},
        {"HTTP/2", "GET /index.html HTTP/2\r\n", bad_request},
        {"a lower-case version", "GET /index.html http/1.1\r\n", bad_request},
        {"something after the version", "GET /index.html HTTP/1.1 extra\r\n", bad_request},
        {"a blank after the version", "GET /index.html HTTP/1.1 \r\n", bad_request},
        {"NUL after the version", "GET /index.html HTTP/1.1\0\r\n"s, bad_request},
        {"NUL in the URI", "GET /index.html\0x HTTP/1.1\r\n"s, bad_request},
        {"a tab in the request line", "GET /index.html\tHTTP/1.1 HTTP/1.1\r\n", bad_request},
        {"NUL in a header name", "GET /index.html HTTP/1.1\r\nHo\0st: localhost\r\n"s, bad_request},
        {"NUL in a header value", "GET /index.html HTTP/1.1\r\nX-A: a\0b\r\n"s, bad_request},
        {"an escape in a value", "GET /index.html HTTP/1.1\r\nUser-Agent: \x1b[2J\r\n", bad_request},
        {"DEL in a value", "GET /index.html HTTP/1.1\r\nUser-Agent: a\x7f\r\n", bad_request},
        {"a bare LF inside a line", "GET /index.html HTTP/1.1\r\nX-A: a\nHost: example.com\r\n", bad_request},
        {"a bare CR inside a line", "GET /index.html HTTP/1.1\r\nX-A: a\rHost: example.com\r\n", bad_request},
        {"a blank before the colon", "GET /index.html HTTP/1.1\r\nHost : example.com\r\n", bad_request},
        {"a tab before the colon", "GET /index.html HTTP/1.1\r\nHost\t: example.com\r\n", bad_request},
        {"a folded line", "GET /index.html HTTP/1.1\r\nX-A: a\r\n Host: example.com\r\n", bad_request},
        {"a POST with a blank before the colon",
         "POST / HTTP/1.1\r\nContent-Length : " + std::to_string(version_call.size()) + "\r\n", bad_request},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http_client client(gateway_.port());
        // The added CR LF is the empty line that ends the head; each case's head lines already end
        // in CR LF.
        ASSERT_TRUE(client.send(c.head + "\r\n"));
        client.finish_sending();
        EXPECT_EQ(without_date(client.read_until_closed()), c.answer);
    }
    EXPECT_TRUE(answers_version(gateway_.port()));
}

TEST_F(Http, AnRpcMessageIsReadOnlyFromItsRequestsBody) {
    const std::string bad_request = refusal("400 Bad Request");
    // Sequence number 77 tells its reply apart from version_call's, as the echoed 77 in reply_77
    // shows.
    const std::string call_77 = R"([1,"get_version",1,77,{}])";
    const std::string reply_77 = R"json([1,"get_version",2,77,{"0":{"str":"Zentrik Lumadoc (version 5.1)"}}])json";
    // A body must hold exactly one whole message. A truncated message, a message followed by any
    // bytes (even CR LF), or two messages in one body are refused, and a message is never joined
    // across requests. Two whole requests sent at once are each answered, in order.
    const struct {
        const char* name;
        std::string requests;              // sent at once
        std::vector<std::string> replies;  // RPC reply bodies, in order
        bool refused;                      // then "400" and the end of the connection
    } cases[] = {
        {"a message split over two requests",
         post_request(R"([1,"get_version",1,)") + post_request("77,{}]"),
         {},
         true},
        {"a truncated body alone", post_request(R"([1,"get_version",1,)"), {}, true},
        {"a body with bytes after its message", post_request(version_call + "77"), {}, true},
        {"two messages in one body", post_request(version_call + call_77), {}, true},
        {"a body with a line end after its message", post_request(version_call + "\r\n"), {}, true},
        {"two requests at once", post_request(version_call) + post_request(call_77), {version_reply, reply_77}, false},
        {"a good request, then a truncated one",
         post_request(call_77) + post_request(R"([1,"get_ver)"),
         {reply_77},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http_client client(gateway_.port());
        ASSERT_TRUE(client.send(c.requests));
        for (const std::string& reply : c.replies)
            EXPECT_EQ(body_of(client.read_response()), reply);
        // After the client ends its sending, a refused case reads the 400 and the close; the other
        // cases get the close with nothing more.
        client.finish_sending();
        // Promptly: the client has said it sends no more.
        EXPECT_EQ(without_date(client.read_until_closed()), c.refused ? bad_request : "");
    }
    EXPECT_TRUE(answers_version(gateway_.port()));
}

TEST_F(Http, NoticesRepeatOnlyTheStartOfABadRequestLine) {
    thrift_notices notices;
    // 6000 bytes, far more than a notice may repeat.
    const std::string long_text(6000, 'X');
    // Each notice begins with the start of the bad line. The escape and BEL bytes of the last case
    // appear as \x escapes, and no notice keeps a raw escape byte or reaches 300 characters.
    const struct {
        const char* name;
        std::string request_line;
        std::string notice_start;
    } cases[] = {
        {"no blank", long_text + "\x1b[2J", "TConnectedClient died: bad status: XXXX"},
        {"no protocol version", "GET /" + long_text, "TConnectedClient died: bad status: GET"},
        {"unsupported method", long_text + " / HTTP/1.1",
         "TConnectedClient died: Bad Status (unsupported method): XXXX"},
        {"control characters", "\x1b]0;owned\x07", "TConnectedClient died: bad status: \\x1b]0;owned\\x07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(c.request_line + "\r\n\r\n"), "");
        ASSERT_FALSE(notices.lines().empty());
        // The last notice is the one this request caused.
        const std::string notice = notices.lines().back();
        EXPECT_EQ(notice.rfind(c.notice_start, 0), 0u) << notice;
        EXPECT_LT(notice.size(), 300u) << notice;
        EXPECT_EQ(notice.find('\x1b'), std::string::npos) << notice;
    }
    // The server still answers once all the bad lines are logged.
    EXPECT_TRUE(answers_version(gateway_.port()));
}

}  // namespace
