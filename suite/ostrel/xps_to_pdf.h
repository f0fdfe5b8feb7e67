#pragma once

#include <string>

#include "include/zentrik/com.h"

// Renders every page of every document of the XPS or OpenXPS file `source`
// into the PDF `target`, each page at its own size (XPS units of 1/96 inch
// become PDF points). The target appears complete or not at all. S_OK, or
// a negative HRESULT: 0x80070002 for a missing source, E_INVALIDARG for an
// empty path, ERROR_FILE_CORRUPT's HRESULT for a file libgxps cannot read
// or render, E_FAIL when the target cannot be written. `reason` gets one
// line for a failure.
HRESULT xps_to_pdf(const std::string& source, const std::string& target, std::string& reason);
