#pragma once

#include <memory>
#include <string>

#include <thrift/transport/THttpServer.h>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/dynamic_uri_handler.h"

// Thrift's HTTP server transport, extended so that the RPC port also serves
// browsers. Per request line:
//   POST (any URI)  the body is the RPC message, answered by Thrift;
//   GET             a dynamic page of `pages`, else a file of the folder
//                   "www-data" beside the program, else "404 Not Found";
//   OPTIONS         the cross-origin preflight answer;
//   anything else, a URI that does not begin with "/" or contains "..",
//   and a malformed request line: a transport error, which ends the
//   connection without an answer.
// After a GET or OPTIONS answer the connection ends unless the request
// announced a body. One object per side of a connection, used by that
// connection's thread only.
class thrift_http_server : public apache::thrift::transport::THttpServer {
public:
    // `default_uri` is served for "/" (e.g. "/index.html"); `pages` may be empty.
    thrift_http_server(std::shared_ptr<apache::thrift::transport::TTransport> transport,
                       std::string default_uri, std::shared_ptr<dynamic_uri_handler> pages);
    ~thrift_http_server() override;

protected:
    // Thrift's hook for the first line of each request head.
    bool parseStatusLine(char* status) override;

private:
    void answer_get(const std::string& uri);
    void send_not_found();
    // Writes `response` straight to the socket, ahead of anything buffered.
    void send_response(const std::string& response);

    std::string default_uri_;
    std::shared_ptr<dynamic_uri_handler> pages_;
};
