#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/result/result.h"

// How a writer talks to the logger's window.
namespace tracyard {

// Sends the log path as a copy-data message and returns the logger's
// answer, waiting for it as long as the logger lives. Retries the
// connection until `patience` runs out, for a logger that is starting.
platform::result<std::int32_t> send_log_path(const std::string& window_path, const std::string& log_path,
                                             std::chrono::milliseconds patience);

// False once nobody listens at the window any more: the logger has ended.
bool logger_alive(const std::string& window_path);

}  // namespace tracyard
