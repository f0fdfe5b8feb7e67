// Analytics: the suite's usage collector. Keeps each event it is given as
// one line of the per-user file; it never uses the network.
//   Analytics PAYLOAD
// Exit status 0, or 1 with one line on standard error.
#include <cstdio>
#include <ctime>
#include <string>

#include "suite/Analytics/analytics_log.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Analytics: usage: Analytics PAYLOAD\n");
        return 1;
    }
    // A payload a caller split at its blanks is joined again.
    std::string payload = argv[1];
    for (int i = 2; i < argc; ++i)
        payload += std::string(" ") + argv[i];
    const std::string path = analytics_log_path();
    if (auto appended = append_line(path, analytics_line(std::time(nullptr), payload)); !appended.ok()) {
        std::fprintf(stderr, "Analytics: %s\n", appended.error().text().c_str());
        return 1;
    }
    return 0;
}
