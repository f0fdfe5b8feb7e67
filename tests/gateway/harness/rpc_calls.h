#pragma once

#include <string>

#include "tests/gateway/harness/http_client.h"

namespace gateway_test {

// The get_version call with sequence number 7, and the server's reply body.
inline const std::string version_call = R"([1,"get_version",1,7,{}])";
inline const std::string version_reply =
    R"json([1,"get_version",2,7,{"0":{"str":"Zentrik Lumadoc (version 5.1)"}}])json";

// True when a get_version call on `client` is answered with the version.
bool answers_version(http_client& client);

// The same on a new connection to `port`.
bool answers_version(int port);

}  // namespace gateway_test
