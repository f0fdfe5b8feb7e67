/*
 * Decides by case-insensitive extension whether the resident converter takes a document: any
 * listed spreadsheet extension refuses it.
 */
#include "suite/drennet-server/converter_kinds.h"

#include <strings.h>

#include <filesystem>

namespace {

constexpr const char* spreadsheet_extensions[] = {
    ".xlsx", ".xlsm", ".xltx", ".xltm", ".xlsb", ".xls", ".xlt", ".xlw", ".ods", ".ots", ".fods",
    ".csv",  ".tsv",  ".dif",  ".slk",  ".sxc",  ".stc", ".wk1", ".wks", ".123", ".dbf", ".numbers"};

}  // namespace

bool resident_converts(const std::string& source) {
    // The extension includes its dot. A file with none gives "", which matches no entry and so
    // returns true.
    const std::string extension = std::filesystem::path(source).extension();
    for (const char* spreadsheet : spreadsheet_extensions)
        if (::strcasecmp(extension.c_str(), spreadsheet) == 0)
            return false;
    return true;
}
