#pragma once

#include <string>

// Where the gateway server listens.
struct listen_endpoint {
    std::string address;
    int port = 0;
};

// The gateway's endpoint: 127.0.0.1 (its callers run on this computer and
// an unauthenticated RPC port stays off the network), port 9090.
// - The REG_SZ value "ListenAddress" under the gateway's key may widen the
//   address (e.g. "0.0.0.0"); an empty or missing value keeps 127.0.0.1.
// - The environment variable ZELTGATEWAY_PORT (a number from 0 to 65535;
//   0 picks a free port) overrides the port, so tests and a second
//   instance can run beside the service.
listen_endpoint gateway_endpoint();
