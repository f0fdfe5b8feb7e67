// The limit of this design, for the gateway benchmark: the same service
// over the same Thrift library, THttpServer, JSON protocol and threaded
// server, with a handler that does nothing and no static files.
// Usage: gateway_baseline_server PORT (serves on 127.0.0.1 until killed).
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <thrift/protocol/TJSONProtocol.h>
#include <thrift/server/TThreadedServer.h>
#include <thrift/transport/THttpServer.h>
#include <thrift/transport/TServerSocket.h>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/gen-cpp/ZeltGateWay.h"

namespace {

class bare_handler : virtual public ZeltWwySrv::ZeltGateWayIf {
public:
    void get_version(std::string& _return) override { _return = "Zentrik Lumadoc (version 5.1)"; }
    void send_command(ZeltWwySrv::Command::type, const std::string&, const std::string&,
                      const std::set<std::string>&) override {}
};

}  // namespace

int main(int argc, char** argv) try {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gateway_baseline_server PORT\n");
        return 2;
    }
    using namespace apache::thrift;
    server::TThreadedServer server(std::make_shared<ZeltWwySrv::ZeltGateWayProcessor>(std::make_shared<bare_handler>()),
                                   std::make_shared<transport::TServerSocket>("127.0.0.1", std::atoi(argv[1])),
                                   std::make_shared<transport::THttpServerTransportFactory>(),
                                   std::make_shared<protocol::TJSONProtocolFactory>());
    server.serve();
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "gateway_baseline_server: %s\n", e.what());
    return 1;
}
