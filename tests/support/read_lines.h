#pragma once

// For tests: the lines of a text file, without their line ends; none when
// the file cannot be read.

#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
