/*
 * Factory for the Thrift server's transports: each accepted transport is wrapped in a
 * thrift_http_server serving "/" plus the default document and sharing one page handler.
 */
#include "thrift_http_server_factory.h"

#include <utility>

#include "thrift_http_server.h"

thrift_http_server_factory::thrift_http_server_factory(std::string default_document,
                                                       std::shared_ptr<dynamic_uri_handler> pages)
    : default_document_(std::move(default_document)), pages_(std::move(pages)) {}

thrift_http_server_factory::~thrift_http_server_factory() = default;

std::shared_ptr<apache::thrift::transport::TTransport> thrift_http_server_factory::getTransport(
    std::shared_ptr<apache::thrift::transport::TTransport> transport) {
    // A name "index.html" is served as "/index.html".
    return std::make_shared<thrift_http_server>(std::move(transport), "/" + default_document_, pages_);
}
