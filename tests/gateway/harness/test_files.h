#pragma once

// For the gateway's tests: a fresh folder for one test (temp_folder) and
// small file reads.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/read_lines.h"
#include "tests/support/temp_folder.h"

inline std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
