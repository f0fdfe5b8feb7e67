#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/result/result.h"

namespace platform {

// What a program that has ended wrote to its standard output.
struct program_output {
    int status = 0;    // exit status; 128 + signal when a signal ended it
    std::string text;  // at most max_output_bytes
};

inline constexpr std::size_t max_output_bytes = 1 << 20;

// Runs argv[0] with these arguments (as spawn does: no shell, this process's
// environment) in a process group of its own, collects its standard output
// and waits for it to end. A program still running after `limit` is killed
// with everything it started, and the result is ETIMEDOUT. Output beyond
// max_output_bytes is read and dropped, so a chatty program never blocks.
//
//   auto answer = platform::run_for_output({"/usr/bin/xdg-mime", "query", "default",
//                                           "x-scheme-handler/zeltgateway"},
//                                          std::chrono::seconds(10));
result<program_output> run_for_output(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// As above, with exactly `environment` ("NAME=value" strings) in place of
// this process's.
result<program_output> run_for_output(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                                      const std::vector<std::string>& environment);

}  // namespace platform
