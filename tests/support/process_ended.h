#pragma once

// For tests: whether a process has ended, that is, it is gone or a zombie
// (its parent may not have collected it yet, but it runs no more).

#include <sys/types.h>

#include <fstream>
#include <string>

inline bool process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The state follows the command name, which is in parentheses and may
    // itself hold blanks and parentheses.
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}
