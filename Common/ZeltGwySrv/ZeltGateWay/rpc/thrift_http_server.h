#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <thrift/transport/THttpServer.h>
#include <thrift/transport/TSocket.h>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/dynamic_uri_handler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/gateway_connection.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/host_check.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_limits.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_request_reader.h"

// Thrift's HTTP server transport, extended so that the RPC port also serves
// browsers, and reading requests itself so that no client can hold a
// connection, memory or the server beyond `http_limits`. Per request line:
//   POST (any URI)  the body is the RPC message, answered by Thrift;
//   GET             a dynamic page of `pages`, else a file of the folder
//                   "www-data" beside the program, else "404 Not Found";
//   OPTIONS         the cross-origin preflight answer;
//   anything else, a URI that does not begin with "/" or contains "..",
//   and a malformed request line: a transport error, which ends the
//   connection without an answer.
// A request whose Host `hosts` does not allow is answered "421", a head
// over its limits "431", a body over its limit "413"; "400" answers a body
// whose length is not clear, a head that breaks HTTP/1.1's rules and a body
// that does not hold exactly one RPC message. The connection then ends. A client that is too slow
// (see http_limits) loses its connection without an answer.
// After a GET or OPTIONS answer the connection ends unless the request
// announced a body. While it waits for a head, a gateway_connection may
// give way to a new client. One object per side of a connection, used by that
// connection's thread only; the output side only writes.
class thrift_http_server : public apache::thrift::transport::THttpServer {
public:
    // `socket` is the connection's; `default_uri` is served for "/" (e.g.
    // "/index.html"); `pages` may be empty.
    thrift_http_server(std::shared_ptr<apache::thrift::transport::TSocket> socket, std::string default_uri,
                       std::shared_ptr<dynamic_uri_handler> pages, const http_limits& limits,
                       std::shared_ptr<const host_check> hosts);
    ~thrift_http_server() override;

    // The RPC layer's reads: one message from each request's body; a
    // message that needs more than its body is answered "400". Nothing (the
    // quiet end of the connection) after a request without a body.
    uint32_t read_virt(uint8_t* buf, uint32_t len) override;
    uint32_t readAll_virt(uint8_t* buf, uint32_t len) override;
    // The end of a message: a body with more after it is answered "400".
    uint32_t readEnd() override;

protected:
    // The first line of each request head, as the library would pass it;
    // see take_request_line.
    bool parseStatusLine(char* status) override;

private:
    enum class request_method {
        post,
        get,
        options
    };

    // Checks the first line of a request head and takes its method and URI:
    // a malformed line, an unsupported method or a GET's URI outside
    // "www-data" is a transport error; a control character or a version
    // other than HTTP/1.0 or HTTP/1.1 is answered "400".
    void take_request_line(std::string_view line);
    // Reads the next request and answers what the transport answers
    // itself. False when it has no body for the RPC layer.
    bool next_request();
    // The value of a read, or the end of the connection with the answer
    // its failure calls for.
    template <typename T>
    T take(platform::result<T, read_failure> read);
    void take(platform::result<void, read_failure> read);
    [[noreturn]] void fail(read_failure failure);
    // Answers `status` ("413 Content Too Large"), then ends the connection
    // with a notice saying `why`.
    [[noreturn]] void refuse(std::string_view status, const std::string& why);
    void answer_get(const std::string& uri);
    void send_not_found();
    // Writes `response` straight to the socket, ahead of anything buffered.
    void send_response(const std::string& response);

    // Says whether a head is awaited; empty on a plain socket.
    void awaiting_head(bool awaiting);

    std::shared_ptr<gateway_connection> connection_;
    std::string default_uri_;
    std::shared_ptr<dynamic_uri_handler> pages_;
    std::shared_ptr<const host_check> hosts_;
    http_request_reader reader_;
    request_method method_ = request_method::post;
    std::string uri_;
    std::string body_;  // of the current request, read from body_read_
    size_t body_read_ = 0;
    bool in_message_ = false;  // an RPC message is read and not yet ended
};
