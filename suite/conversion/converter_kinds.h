#pragma once

#include <optional>
#include <string>

// Whether the resident converter takes the document at `source`, by its
// extension. Spreadsheets (.xlsx, .xls, .ods, .csv and their kin) only
// when Calc's user interface files are there: the system's office without
// a desktop (the "-nogui" packages) lacks them, and Calc needs them to open
// anything inside LibreOfficeKit. Without them spreadsheets convert cold,
// as LibreOffice's own command line still converts them.
bool resident_converts(const std::string& source);

// Calc's user interface files taken from Debian's full Calc package
// (scripts/setup puts them there) and the place in the office's folder where
// a worker's sandbox shows them; nothing when they are not there.
struct calc_ui_binding {
    std::string folder;
    std::string place;
};
std::optional<calc_ui_binding> calc_ui_files();
