/*
 * Helpers that build the fix commands the doctor prints: quoting for a shell, the program's own
 * folder, and a reinstall command chosen by whether dpkg's file list for the suite package names
 * this program's path.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/doctor/suite_folder.h"

#include <fstream>

#include "platform/filesystem/filesystem.h"

namespace {

// dpkg lists every file of an installed package here, one path a line.
constexpr char package_file_list[] = "/var/lib/dpkg/info/zentrik-suite.list";

// An exact line match with the running program's path; an unreadable path or a missing list gives
// false.
bool installed_by_package() {
    const auto program = platform::own_program_path();
    if (!program.ok())
        return false;
    std::ifstream list(package_file_list);
    for (std::string line; std::getline(list, line);) {
        if (line == program.value())
            return true;
    }
    return false;
}

}  // namespace

std::string shell_word(const std::string& text) {
    // For example, "a b" becomes 'a b' and "it's" becomes 'it'\''s'; an empty text comes back
    // empty, not as ''.
    if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:=@%") ==
        std::string::npos)
        return text;
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string suite_folder() {
    const auto folder = platform::own_program_folder();
    return folder.ok() ? folder.value() + "/" : std::string("/opt/zentrik/");
}

std::string reinstall_command() {
    if (installed_by_package())
        return "apt-get install --reinstall zentrik-suite";
    return "cmake --install " + shell_word(ZENTRIK_BUILD_FOLDER);
}
