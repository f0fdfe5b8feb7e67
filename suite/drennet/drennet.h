#pragma once

#include <optional>
#include <string>
#include <vector>

#include "suite/conversion/conversion_outcome.h"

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


// Makes the PDF: a PDF source is checked and copied, anything else goes
// through LibreOffice (in a sandbox, within the memory limit, when its turn
// among MaxConversions comes) in a private folder of this run; an office
// file must be what its extension says. Only a regular file the office
// left is taken, copied (office_pdf.h); the target appears by rename,
// complete or not at all.
drennet_outcome run_drennet(const drennet_request& request);
