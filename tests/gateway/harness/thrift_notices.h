#pragma once

#include <string>
#include <vector>

namespace gateway_test {

// Catches the notices that the Thrift library writes to its default output
// ("TConnectedClient died: ...") for the life of the object, instead of
// letting them go to standard error. One at a time per process.
class thrift_notices {
public:
    thrift_notices();
    ~thrift_notices();
    thrift_notices(const thrift_notices&) = delete;
    thrift_notices& operator=(const thrift_notices&) = delete;

    // The notices so far, oldest first.
    std::vector<std::string> lines() const;
};

}  // namespace gateway_test
