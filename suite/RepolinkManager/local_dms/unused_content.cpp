/*
 * Takes the hold an upload keeps on the content folder, and sweeps old content files no row uses
 * when it finds the folder unheld. hold_content_for_upload tries the lone lock without waiting;
 * when it gets it, it sweeps and then turns the lock into a shared one. When another process holds
 * the folder, it waits up to lock_wait for a shared lock. An upload holds the folder shared until
 * its row is in, so the sweep never meets an upload in progress.
 */
#include "suite/RepolinkManager/local_dms/unused_content.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#include "suite/RepolinkManager/local_dms/content_files.h"

namespace local_dms {
namespace {

namespace fs = std::filesystem;

// As long as the catalogue waits for another process's lock.
constexpr std::chrono::seconds lock_wait{30};

// Only while the content folder is held alone: no upload is under way.
void remove_unused_content(const std::string& content_folder, const catalogue& records) {
    // Only files last written before now minus unused_content_age are swept.
    const auto cutoff = fs::file_time_type::clock::now() - unused_content_age;
    std::vector<fs::path> old;
    std::error_code error;
    // Listing stops at the first error, keeping the entries gathered so far.
    for (fs::directory_iterator entries(content_folder, error), end; !error && entries != end;
         entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        std::error_code ignored;
        // Only regular files themselves, not links, with content names; an entry whose status or
        // time cannot be read is skipped.
        if (is_content_name(entry.path().filename().string()) &&
            entry.symlink_status(ignored).type() == fs::file_type::regular && entry.last_write_time(ignored) < cutoff &&
            !ignored)
            old.push_back(entry.path());
    }
    if (old.empty())
        return;
    const auto used = records.used_contents();
    // When the used contents cannot be read, nothing is removed.
    if (!used.ok())
        return;
    for (const fs::path& path : old) {
        if (!used.value().contains(path.filename().string())) {
            std::error_code ignored;
            // A removal that fails is left for a later sweep.
            fs::remove(path, ignored);
        }
    }
}

}  // namespace

store_result<platform::folder_lock> hold_content_for_upload(const std::string& content_folder,
                                                            const catalogue& records) {
    auto alone = platform::folder_lock::alone_now(content_folder);
    if (alone.ok()) {
        remove_unused_content(content_folder, records);
        if (auto shared = alone.value().share(lock_wait); !shared.ok())
            return from_sys(shared.error());
        return std::move(alone.value());
    }
    // EWOULDBLOCK only means another holder; any other failure is returned.
    if (alone.error().code != EWOULDBLOCK)
        return from_sys(alone.error());
    auto shared = platform::folder_lock::shared(content_folder, lock_wait);
    if (!shared.ok())
        return from_sys(shared.error());
    return std::move(shared.value());
}

}  // namespace local_dms
