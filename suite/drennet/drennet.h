#pragma once

#include <optional>
#include <string>
#include <vector>

// drennet's exit statuses.
enum drennet_status : int {
    drennet_done = 0,
    drennet_usage = 1,          // not "/p|/m SOURCE TARGET /noviewpdf|/viewpdf"
    drennet_unreadable = 2,     // the source cannot be read
    drennet_not_converted = 3,  // LibreOffice could not read it, it is not what its extension says, it needed
                                // more than ConvertMemoryMiB, or a PDF source is damaged
    drennet_not_written = 4,    // the target could not be written
    drennet_no_office = 5,      // LibreOffice or its sandbox could not be started or did not end normally,
                                // or the system refused what a conversion needs (descriptors, space)
};

// One print-to-PDF job as the command line gives it.
struct drennet_request {
    std::string source;
    std::string target;
    bool view = false;  // "/viewpdf": open the result with the desktop's viewer
};

// The job named by drennet's arguments (without the program name): a
// switch "/p" or "/m" (the same here), the source, the target and "/noviewpdf"
// or "/viewpdf"; switches compare without regard to case. Nothing when the
// arguments are not of that form.
std::optional<drennet_request> parse_drennet_arguments(const std::vector<std::string>& args);

// What became of a job: a status and, unless it is drennet_done, one line
// saying why.
struct drennet_outcome {
    drennet_status status = drennet_done;
    std::string message;
};

// Where LibreOffice is: $DRENNET_SOFFICE when set, else /usr/bin/soffice.
std::string soffice_program();

// Makes the PDF: a PDF source is checked and copied, anything else goes
// through LibreOffice (in a sandbox, within the memory limit, when its turn
// among MaxConversions comes) in a private folder of this run; an office
// file must be what its extension says. The target appears by rename,
// complete or not at all.
drennet_outcome run_drennet(const drennet_request& request);
