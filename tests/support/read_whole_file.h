#pragma once

// For tests: every byte of a file; "" when it cannot be read.

#include <fstream>
#include <sstream>
#include <string>

inline std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
