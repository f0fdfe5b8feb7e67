/*
 * Sends the get_version call and compares only the reply body, so headers such as Date never
 * matter; a failed send gives false without reading.
 */
#include "tests/gateway/harness/rpc_calls.h"

namespace gateway_test {

bool answers_version(http_client& client) {
    return client.send(post_request(version_call)) && body_of(client.read_response()) == version_reply;
}

bool answers_version(int port) {
    http_client client(port);
    return answers_version(client);
}

}  // namespace gateway_test
