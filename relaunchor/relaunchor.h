#pragma once

#include <string_view>

// How far a run got; the program's exit code.
enum class relaunchor_exit : int {
    every_file_handed_over = 0,
    no_extension_entry = 1,  // the INI file is kept
    no_files_listed = 3,
    file_entry_missing = 4,
    path_refused = 5,  // too long for its buffer, or not well-formed text
    start_failed = 6,
};

// Relaunchor's main routine. Finds the application registered for this
// program in the scanner software's extension registry, starts it once per
// file that the INI file named by `command_line` lists (without waiting for
// it), deletes the INI file and tells how far it got. The first file that
// cannot be handed over ends the run; applications started before keep
// running. Nothing is shown or logged.
relaunchor_exit run_relaunchor(std::u16string_view command_line);
