/*
 * Manages open/ in the per-user temporary folder. open_folder makes sure open/ exists as a private
 * folder on each call. create_open_copies_folder makes a fresh "run-" folder inside it.
 * remove_old_open_copies deletes entries whose last change is at least kept_for old.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/open_copies.h"

#include <chrono>
#include <filesystem>
#include <string>

#include "ConvUtils/diag_log.h"
#include "platform/folder/private_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kept_for = 24h;

platform::result<std::string> open_folder() {
    auto temp = platform::user_temp_folder();
    if (!temp.ok())
        return temp.error();
    const std::string folder = temp.value() + "open";
    if (auto made = platform::make_private_folder(folder); !made.ok())
        return made.error();
    return folder;
}

}  // namespace

platform::result<platform::temp_folder> create_open_copies_folder() {
    auto folder = open_folder();
    if (!folder.ok())
        return folder.error();
    return platform::temp_folder::create(folder.value(), "run-");
}

void remove_old_open_copies() {
    auto folder = open_folder();
    if (!folder.ok()) {
        diag_log(2, "open copies: %s", folder.error().text().c_str());
        return;
    }
    // The cutoff uses the file clock, the same clock as last_write_time, so the two can be
    // compared.
    const auto oldest = fs::file_time_type::clock::now() - kept_for;
    std::error_code error;
    // If open/ cannot be listed, the error_code form yields an empty range and nothing is removed.
    for (const auto& entry : fs::directory_iterator(folder.value(), error)) {
        std::error_code ignored;  // an entry another run removes meanwhile is gone either way
        // A symlink is given the cutoff time, so it is removed as a link without its target's time
        // being read.
        const fs::file_time_type changed = entry.is_symlink(ignored) ? oldest : entry.last_write_time(ignored);
        // An entry whose time could not be read is left in place.
        if (!ignored && changed <= oldest)
            fs::remove_all(entry.path(), ignored);
    }
}
