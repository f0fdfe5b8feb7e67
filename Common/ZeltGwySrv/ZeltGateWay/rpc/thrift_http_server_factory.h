#pragma once

#include <memory>
#include <string>

#include <thrift/transport/TTransport.h>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/dynamic_uri_handler.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/host_check.h"
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_limits.h"

// Makes the gateway's HTTP transport for each side of an accepted
// connection. Shared by the server for its whole life.
class thrift_http_server_factory : public apache::thrift::transport::TTransportFactory {
public:
    // `default_uri` is served for "/" ("/index.html"); `pages` may be empty.
    thrift_http_server_factory(std::string default_uri, std::shared_ptr<dynamic_uri_handler> pages,
                               const http_limits& limits, std::shared_ptr<const host_check> hosts);
    ~thrift_http_server_factory() override;

    // A new thrift_http_server over `transport`, which must be the
    // connection's TSocket, with the library's default limits for RPC
    // messages, the default URI, the page table, the limits and the Host
    // check.
    std::shared_ptr<apache::thrift::transport::TTransport> getTransport(
        std::shared_ptr<apache::thrift::transport::TTransport> transport) override;

private:
    std::string default_uri_;
    std::shared_ptr<dynamic_uri_handler> pages_;
    http_limits limits_;
    std::shared_ptr<const host_check> hosts_;
};
