#pragma once

#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace platform {

// Owns a temporary file by its path and removes it when destroyed, so a
// caller's "delete the temporaries" cannot be skipped by an early return.
// Move-only; an empty path means "owns nothing".
//
//   auto pdf = platform::temp_file::create(folder, "SS_", ".tmp");
//   if (!pdf.ok()) return pdf.error();
//   ... write pdf.value().path() ...   // removed on every way out
class temp_file {
public:
    temp_file() = default;
    // Takes charge of the file at `path`, which may not exist yet (a file
    // another program is about to write there).
    explicit temp_file(std::string path) : path_(std::move(path)) {}
    ~temp_file() { reset(); }

    temp_file(temp_file&& other) noexcept : path_(other.release()) {}
    temp_file& operator=(temp_file&& other) noexcept {
        reset(other.release());
        return *this;
    }
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;

    // Creates a new, empty file (mode 0600) named `prefix`, 8 upper-case
    // hexadecimal digits and `suffix` in `folder` (which ends with "/").
    // Creation is exclusive: never an existing file, never through a link,
    // so the name is unique among all files made this way in the folder.
    static result<temp_file> create(const std::string& folder, std::string_view prefix, std::string_view suffix);

    const std::string& path() const { return path_; }

    // Hands the file over: it is no longer removed by this object.
    [[nodiscard]] std::string release() { return std::exchange(path_, {}); }

    // Removes the owned file now (if any) and takes charge of `path`.
    void reset(std::string path = {});

private:
    std::string path_;
};

}  // namespace platform
