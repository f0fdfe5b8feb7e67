#pragma once

#include <string>
#include <vector>

namespace gateway_test {

// The record lines of a log page text (title and separator skipped) with
// their times cut out: "[0] send_command(...)", "[...] ZeltGateWayHandler()".
std::vector<std::string> records_of(const std::string& page);

}  // namespace gateway_test
