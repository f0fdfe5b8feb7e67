// drennet: the suite's print-to-PDF program.
//   drennet /p SOURCE TARGET /noviewpdf
//   drennet /status     the resident converter's workers, documents and memory
//   drennet /formats    every extension drennet takes, and how
//   drennet /start      starts the resident converter ahead of the conversions
// Exit status 0 with the PDF at TARGET; otherwise a status of drennet.h
// and one line on standard error saying why.
#include <strings.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "suite/drennet/drennet.h"
#include "suite/drennet/resident_client.h"
#include "suite/drennet/taken_formats.h"

namespace {

int fail(int status, const std::string& reason) {
    std::fprintf(stderr, "drennet: %s\n", reason.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc == 2 && ::strcasecmp(argv[1], "/status") == 0) {
        std::fputs(resident_status().c_str(), stdout);
        return 0;
    }
    if (argc == 2 && ::strcasecmp(argv[1], "/formats") == 0) {
        std::fputs(taken_formats_text().c_str(), stdout);
        return 0;
    }
    if (argc == 2 && ::strcasecmp(argv[1], "/start") == 0) {
        if (const std::string failure = start_resident(); !failure.empty())
            return fail(drennet_no_office, failure);
        return 0;
    }
    const auto request = parse_drennet_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!request)
        return fail(drennet_usage, "usage: drennet /p|/m SOURCE TARGET /noviewpdf|/viewpdf");
    const drennet_outcome outcome = run_drennet(*request);
    if (outcome.status != drennet_done)
        return fail(outcome.status, outcome.message);
    return 0;
} catch (const std::exception& e) {
    return fail(drennet_not_written, e.what());
}
