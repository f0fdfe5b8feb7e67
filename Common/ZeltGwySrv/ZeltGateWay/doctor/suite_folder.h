#pragma once

#include <string>

// `text` as one word of a command to paste into a shell: as it is when
// nothing in it means anything to the shell, else in single quotes.
std::string shell_word(const std::string& text);

// The folder the fixes name: this program's own folder with its final "/",
// where the suite's files sit beside it ("/opt/zentrik/" once installed).
std::string suite_folder();

// The command that puts the suite's files back as they came: the package's
// reinstall when dpkg installed this program, otherwise an install from the
// folder this program was built in.
std::string reinstall_command();
