#include "relaunchor/ini_path.h"

std::u16string ini_path_from_command_line(std::u16string_view command_line) {
    if (!command_line.starts_with(u'"'))
        return std::u16string(command_line);
    command_line.remove_prefix(1);
    // Dropping the last character unseen would turn "a.ini into a.in, another
    // file, which would then be deleted.
    if (command_line.ends_with(u'"'))
        command_line.remove_suffix(1);
    return std::u16string(command_line);
}
