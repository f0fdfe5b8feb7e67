#pragma once

// For tests: a new, empty folder under the test's temporary folder, removed
// with the object, so tests run in parallel never share a path.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/folder/temp_folder.h"

class temp_folder {
public:
    explicit temp_folder(const std::string& prefix) {
        auto made = platform::temp_folder::create(::testing::TempDir(), prefix + "-");
        EXPECT_TRUE(made.ok()) << made.error().text();
        if (made.ok())
            folder_.emplace(std::move(made.value()));
    }

    // Empty when the folder could not be made.
    const std::string& path() const { return folder_ ? folder_->path() : no_path_; }

private:
    std::optional<platform::temp_folder> folder_;
    std::string no_path_;
};
