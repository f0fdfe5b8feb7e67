#pragma once

#include <string>

#include "platform/result/result.h"

// A private folder for one run of drennet inside the per-user temporary
// folder ("drennet-<pid>-XXXXXX"), removed with everything in it when the
// object dies. A run that was killed cannot remove its own; the next run
// removes every such folder whose process is gone.
class work_folder {
public:
    static platform::result<work_folder> create();

    work_folder(work_folder&& other) noexcept;
    work_folder& operator=(work_folder&&) = delete;
    work_folder(const work_folder&) = delete;
    work_folder& operator=(const work_folder&) = delete;
    ~work_folder();

    // Without a "/" at the end.
    const std::string& path() const { return path_; }

private:
    explicit work_folder(std::string path) : path_(std::move(path)) {}

    std::string path_;
};
