/*
 * Routes Thrift's GlobalOutput to keep_notice, which appends each message under notices_mutex
 * because the server's thread may write notices while a test reads them. The constructor empties
 * the list before redirecting, the destructor restores errorTimeWrapper, and lines() returns a
 * copy taken under the lock.
 */
#include "tests/gateway/harness/thrift_notices.h"

#include <mutex>

#include <thrift/TOutput.h>

namespace gateway_test {

namespace {

std::mutex notices_mutex;
std::vector<std::string> notices;  // guarded by notices_mutex

void keep_notice(const char* message) {
    std::lock_guard<std::mutex> lock(notices_mutex);
    notices.emplace_back(message);
}

}  // namespace

thrift_notices::thrift_notices() {
    {
        std::lock_guard<std::mutex> lock(notices_mutex);
        notices.clear();
    }
    apache::thrift::GlobalOutput.setOutputFunction(keep_notice);
}

thrift_notices::~thrift_notices() {
    apache::thrift::GlobalOutput.setOutputFunction(apache::thrift::TOutput::errorTimeWrapper);
}

std::vector<std::string> thrift_notices::lines() const {
    std::lock_guard<std::mutex> lock(notices_mutex);
    return notices;
}

}  // namespace gateway_test
