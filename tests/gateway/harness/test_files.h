#pragma once

// For the gateway's tests: a fresh folder for one test (temp_folder) and
// small file reads.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/read_lines.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"
