#include "tests/gateway/harness/log_page.h"

#include <sstream>

namespace gateway_test {

std::vector<std::string> records_of(const std::string& page) {
    std::vector<std::string> records;
    std::istringstream in(page);
    std::string line;
    std::getline(in, line);  // title
    std::getline(in, line);  // separator
    while (std::getline(in, line)) {
        const size_t prefix_end = line.find("] ");
        // After the prefix: a 24-character ctime text and ", ".
        if (prefix_end == std::string::npos || line.size() < prefix_end + 2 + 26)
            records.push_back(line);  // not a record line: shown whole in a failure
        else
            records.push_back(line.substr(0, prefix_end + 2) + line.substr(prefix_end + 2 + 26));
    }
    return records;
}

}  // namespace gateway_test
