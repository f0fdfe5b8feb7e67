#pragma once

#include <string>

namespace gateway_test {

// The path of `name` in the test page folder "www-data" beside the running
// test program, where the gateway looks for its static files.
std::string www_data_path(const std::string& name);

}  // namespace gateway_test
