#pragma once

#include <string>
#include <string_view>

// The INI file path given as Relaunchor's whole command line, without the
// double quotes that may enclose it. A command line that opens a quote but
// does not close it loses only the opening quote.
std::u16string ini_path_from_command_line(std::u16string_view command_line);
