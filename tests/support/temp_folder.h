#pragma once

// For tests: a new, empty folder under the test's temporary folder, removed
// with the object, so tests run in parallel never share a path.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class temp_folder {
public:
    explicit temp_folder(const std::string& prefix) {
        std::string pattern = ::testing::TempDir() + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
    }
    ~temp_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
