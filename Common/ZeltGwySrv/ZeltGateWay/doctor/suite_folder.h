#pragma once

#include <string>

// The folder the fixes name: this program's own folder with its final "/",
// where the suite's files sit beside it ("/opt/zentrik/" once installed).
std::string suite_folder();

// The command that restores the suite's files in that folder.
inline constexpr char reinstall_command[] = "apt-get install --reinstall zentrik-suite";
