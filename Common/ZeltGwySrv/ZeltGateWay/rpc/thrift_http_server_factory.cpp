#include "Common/ZeltGwySrv/ZeltGateWay/rpc/thrift_http_server_factory.h"

#include <utility>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/thrift_http_server.h"

thrift_http_server_factory::thrift_http_server_factory(std::string default_uri,
                                                       std::shared_ptr<dynamic_uri_handler> pages)
    : default_uri_(std::move(default_uri)), pages_(std::move(pages)) {}

thrift_http_server_factory::~thrift_http_server_factory() = default;

std::shared_ptr<apache::thrift::transport::TTransport> thrift_http_server_factory::getTransport(
    std::shared_ptr<apache::thrift::transport::TTransport> transport) {
    return std::make_shared<thrift_http_server>(std::move(transport), default_uri_, pages_);
}
