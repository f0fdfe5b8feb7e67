// drennet: the suite's print-to-PDF program (its calls: `usage` below).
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

// Printed to standard output, with exit status 0, when the only argument asks for help; the
// failure statuses it lists are the ones main returns through fail.
constexpr char usage[] =
    "usage: drennet /p SOURCE TARGET /noviewpdf|/viewpdf\n"
    "       drennet /status\n"
    "       drennet /formats\n"
    "       drennet /start\n"
    "\n"
    "  /p, /m        write TARGET, a PDF of SOURCE (a document, spreadsheet,\n"
    "                presentation, drawing, picture, saved message or PDF:\n"
    "                see /formats); /m is the same\n"
    "  /noviewpdf    only write the PDF\n"
    "  /viewpdf      then open it with the desktop's PDF viewer\n"
    "  /status       the resident converter's workers, documents and memory\n"
    "  /formats      every extension drennet takes, and how\n"
    "  /start        start the resident converter ahead of the conversions\n"
    "  --help, /?    this text\n"
    "\n"
    "Words compare without regard to case. Exit status: 0 the PDF is at TARGET,\n"
    "1 a call that does not fit this text, 2 SOURCE cannot be read, 3 SOURCE\n"
    "could not be converted, 4 TARGET could not be written, 5 LibreOffice or\n"
    "its sandbox could not be started; the reason goes to standard error.\n";

// Matches the one argument against each spelling of a help request without regard to case, so
// "/HELP" or "-H" count as well.
bool asks_for_help(const char* word) {
    for (const char* help : {"--help", "-h", "/?", "/help", "help"}) {
        if (::strcasecmp(word, help) == 0)
            return true;
    }
    return false;
}

// Every failure goes through here, so standard error always gets one line prefixed "drennet: ",
// and the status comes back unchanged for main to return.
int fail(int status, const std::string& reason) {
    std::fprintf(stderr, "drennet: %s\n", reason.c_str());
    return status;
}

}  // namespace

// A function-try-block: any exception that escapes, from parsing or from the conversion, ends as
// drennet_not_written with its text as the reason. The one-word commands are tried first, and they
// cannot clash with a conversion, which needs four arguments.
int main(int argc, char** argv) try {
    if (argc == 2 && asks_for_help(argv[1])) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && ::strcasecmp(argv[1], "/status") == 0) {
        std::fputs(resident_status().c_str(), stdout);
        return 0;
    }
    if (argc == 2 && ::strcasecmp(argv[1], "/formats") == 0) {
        std::fputs(taken_formats_text().c_str(), stdout);
        return 0;
    }
    if (argc == 2 && ::strcasecmp(argv[1], "/start") == 0) {
        // start_resident reports failure as a non-empty text; an empty one means the resident
        // converter is running or has started.
        if (const std::string failure = start_resident(); !failure.empty())
            return fail(drennet_no_office, failure);
        return 0;
    }
    // argv[0], the program name, is left out, as parse_drennet_arguments expects.
    const auto request = parse_drennet_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!request)
        return fail(drennet_usage, "usage: drennet /p|/m SOURCE TARGET /noviewpdf|/viewpdf (drennet --help: all it does)");
    // Only drennet_done exits 0; any other status becomes the exit status, with the outcome's
    // message as the line on standard error.
    const drennet_outcome outcome = run_drennet(*request);
    if (outcome.status != drennet_done)
        return fail(outcome.status, outcome.message);
    return 0;
} catch (const std::exception& e) {
    return fail(drennet_not_written, e.what());
}
