#pragma once

// For tests: a fresh, empty registry folder for the life of the object.
// Points ZENTRIK_REGISTRY_DIR at it (child processes inherit it) and
// removes it afterwards. Each test process makes its own, so tests run in
// parallel never share a hive.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class temp_registry {
public:
    temp_registry() {
        std::string pattern = ::testing::TempDir() + "registry-XXXXXX";
        if (::mkdtemp(pattern.data()))
            dir_ = pattern;
        EXPECT_FALSE(dir_.empty()) << "mkdtemp failed";
        ::setenv("ZENTRIK_REGISTRY_DIR", dir_.c_str(), 1);
    }
    ~temp_registry() {
        ::unsetenv("ZENTRIK_REGISTRY_DIR");
        std::error_code ignored;  // a test may have removed or locked it: nothing to do then
        std::filesystem::remove_all(dir_, ignored);
    }
    temp_registry(const temp_registry&) = delete;
    temp_registry& operator=(const temp_registry&) = delete;

    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};
