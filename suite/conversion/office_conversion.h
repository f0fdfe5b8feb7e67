#pragma once

#include <string>

#include "platform/result/result.h"
#include "suite/conversion/conversion_outcome.h"
#include "suite/conversion/office_format.h"

// Where LibreOffice is: $DRENNET_SOFFICE when set, else /usr/bin/soffice.
std::string soffice_program();

// Converts `source` (an absolute path) to PDF with LibreOffice headless:
// `soffice --headless --norestore --convert-to pdf` with the profile, the
// output and LibreOffice's own messages in the private folder `work`, so
// that runs at the same time never wait for each other (the profile starts
// as a copy of the per-user template, profile_template.h). An office
// `format` is opened with its import filter, anything else (null) by
// LibreOffice's detection. LibreOffice runs in the sandbox
// (platform/sandbox): no network, nothing but the document, the profile and
// the output folder; it is ended when its processes together use more than
// ConvertMemoryMiB. Returns the path of the PDF made inside `work`, or what
// went wrong.
platform::result<std::string, drennet_outcome> convert_with_office(const std::string& source,
                                                                   const office_format* format,
                                                                   const std::string& work);

// The office run of convert_with_office with the profile folder `profile`
// as it is: `work` gets the output folder "out" and the office's messages.
platform::result<std::string, drennet_outcome> run_office(const std::string& source, const office_format* format,
                                                          const std::string& work, const std::string& profile);
