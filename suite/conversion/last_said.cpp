/*
 * Keeps each non-empty line read, so the last remains; an unreadable log gives "".
 */
#include "suite/conversion/last_said.h"

#include <fstream>

std::string last_said(const std::string& path) {
    std::ifstream in(path);
    std::string last;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            last = line;
    return last;
}
