#pragma once

#include <string>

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

// What became of a job: a status and, unless it is drennet_done, one line
// saying why.
struct drennet_outcome {
    drennet_status status = drennet_done;
    std::string message;
};
