#pragma once

#include <string>

#include "platform/result/result.h"

// A private folder for the temporary files of one run, made inside the
// per-user temporary folder and removed with everything in it when the
// object dies, so two runs at once never meet each other's files.
// Move-only.
class run_folder {
public:
    static platform::result<run_folder> create();

    run_folder(run_folder&& other) noexcept;
    run_folder& operator=(run_folder&&) = delete;
    run_folder(const run_folder&) = delete;
    run_folder& operator=(const run_folder&) = delete;
    ~run_folder();

    // The folder, ending with "/".
    const std::string& path() const { return path_; }

    // A new empty folder inside, ending with "/": one per document, so that
    // documents of one name (Report.txt and Report.odt, or two versions)
    // each keep their own Report.pdf.
    platform::result<std::string> new_subfolder();

private:
    explicit run_folder(std::string path) : path_(std::move(path)) {}

    std::string path_;
    unsigned subfolders_ = 0;
};
