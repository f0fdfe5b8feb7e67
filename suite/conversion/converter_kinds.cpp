#include "suite/conversion/converter_kinds.h"

#include <strings.h>
#include <sys/stat.h>

#include <filesystem>

namespace {

constexpr const char* spreadsheet_extensions[] = {
    ".xlsx", ".xlsm", ".xltx", ".xltm", ".xlsb", ".xls", ".xlt", ".xlw", ".ods", ".ots", ".fods",
    ".csv",  ".tsv",  ".dif",  ".slk",  ".sxc",  ".stc", ".wk1", ".wks", ".123", ".dbf", ".numbers"};

constexpr char calc_ui_folder[] = "/usr/local/share/zentrik/calc-ui";
constexpr char calc_ui_place[] = "/usr/lib/libreoffice/share/config/soffice.cfg/modules/scalc/ui";
// The file Calc's view cannot start without.
constexpr char calc_ui_marker[] = "/inputbar.ui";

bool is_spreadsheet(const std::string& source) {
    const std::string extension = std::filesystem::path(source).extension();
    for (const char* spreadsheet : spreadsheet_extensions)
        if (::strcasecmp(extension.c_str(), spreadsheet) == 0)
            return true;
    return false;
}

}  // namespace

bool resident_converts(const std::string& source) {
    return !is_spreadsheet(source) || calc_ui_files();
}

std::optional<calc_ui_binding> calc_ui_files() {
    struct stat marker {};
    struct stat place {};
    // Owned by root, as what the system's office reads must be; and the
    // office's own folder for them must be there to show them in.
    if (::stat((std::string(calc_ui_folder) + calc_ui_marker).c_str(), &marker) < 0 || marker.st_uid != 0 ||
        ::stat(calc_ui_place, &place) < 0 || !S_ISDIR(place.st_mode))
        return std::nullopt;
    return calc_ui_binding{calc_ui_folder, calc_ui_place};
}
