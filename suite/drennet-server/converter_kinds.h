#pragma once

#include <string>

// Whether the resident converter takes the document at `source`, by its
// extension. Spreadsheets (.xlsx, .xls, .ods, .csv and their kin) do not:
// the system's office without a desktop (the "-nogui" packages) lacks a
// part of Calc's user interface that Calc needs to open anything inside
// LibreOfficeKit, so they convert cold, as LibreOffice's own command line
// still converts them.
bool resident_converts(const std::string& source);
