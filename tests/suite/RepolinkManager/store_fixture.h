#pragma once

// For tests: a fresh store in a private folder, files to upload, and a
// snapshot of what a store holds, to show that a failed call changed
// nothing.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "suite/RepolinkManager/local_dms/store.h"
#include "tests/support/temp_folder.h"

// Every id in the catalogue and every file name in content/.
struct store_snapshot {
    std::vector<std::string> ids;
    std::vector<std::string> content;
    bool operator==(const store_snapshot&) const = default;
};

inline store_snapshot snapshot_of(const std::string& folder) {
    store_snapshot snapshot;
    auto opened = local_dms::store::open(folder);
    EXPECT_TRUE(opened.ok()) << opened.error().text;
    if (!opened.ok())
        return snapshot;
    auto versions = opened.value().list("");
    EXPECT_TRUE(versions.ok()) << versions.error().text;
    for (const auto& version : versions.value())
        snapshot.ids.push_back(version.id.text());
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/content"))
        snapshot.content.push_back(entry.path().filename().string());
    std::sort(snapshot.content.begin(), snapshot.content.end());
    return snapshot;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class store_fixture {
public:
    store_fixture() {
        auto made = local_dms::store::init(store_path());
        EXPECT_TRUE(made.ok()) << made.error().text;
    }

    const std::string& folder() const { return scratch_.path(); }
    std::string store_path() const { return scratch_.path() + "/store"; }

    // A file `name` with `bytes` in the scratch folder; returns its path.
    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string path = scratch_.path() + "/" + name;
        write_file(path, bytes);
        return path;
    }

    local_dms::store open() const {
        auto opened = local_dms::store::open(store_path());
        EXPECT_TRUE(opened.ok()) << opened.error().text;
        return std::move(opened.value());
    }

private:
    temp_folder scratch_{"dms"};
};
