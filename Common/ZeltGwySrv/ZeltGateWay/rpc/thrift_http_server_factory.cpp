/*
 * Builds one thrift_http_server for each side of an accepted connection. The factory holds the
 * default URI, the page table, the limits and the Host check, and hands them to each transport it
 * makes.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/thrift_http_server_factory.h"

#include <stdexcept>
#include <utility>

#include <thrift/transport/TSocket.h>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/thrift_http_server.h"

thrift_http_server_factory::thrift_http_server_factory(std::string default_uri,
                                                       std::shared_ptr<dynamic_uri_handler> pages,
                                                       const http_limits& limits,
                                                       std::shared_ptr<const host_check> hosts)
    : default_uri_(std::move(default_uri)), pages_(std::move(pages)), limits_(limits), hosts_(std::move(hosts)) {}

thrift_http_server_factory::~thrift_http_server_factory() = default;

std::shared_ptr<apache::thrift::transport::TTransport> thrift_http_server_factory::getTransport(
    std::shared_ptr<apache::thrift::transport::TTransport> transport) {
    // The transport reads the socket itself, to keep its time limits.
    auto socket = std::dynamic_pointer_cast<apache::thrift::transport::TSocket>(transport);
    // A transport that is not a TSocket is refused with an error rather than wrapped, since the
    // server needs the socket itself.
    if (!socket)
        throw std::invalid_argument("thrift_http_server_factory: the connection is no TSocket");
    // Each transport gets its own copy of the URI and limits, while the page table and Host check
    // are shared, so the factory keeps them for later connections.
    return std::make_shared<thrift_http_server>(std::move(socket), default_uri_, pages_, limits_, hosts_);
}
