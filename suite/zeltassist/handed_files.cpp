/*
 * Works out which files the gateway left for one run, and removes them. Both checks are made
 * against the normalised per-user temporary folder with parent_path applied: when that path ends
 * in a separator, parent_path only drops the separator, and otherwise it goes one level up. Only a
 * list named "ss_..." directly in that folder counts, and only a single "assist-..." folder
 * directly there that holds every listed file.
 */
#include "suite/zeltassist/handed_files.h"

#include <filesystem>

#include "platform/folder/private_folder.h"

namespace {

namespace fs = std::filesystem;

// Whether `path` names an entry directly in `folder` whose name begins with
// `prefix`.
bool directly_in(const fs::path& path, const fs::path& folder, const std::string& prefix) {
    // The comparison is purely lexical: "." and ".." are folded away first, and the file system is
    // never consulted, so links are not followed.
    const fs::path normal = path.lexically_normal();
    return normal.parent_path() == folder && normal.filename().string().starts_with(prefix);
}

}  // namespace

handed_files find_handed_files(const std::string& list, const std::vector<std::string>& files) {
    const auto temp = platform::user_temp_folder();
    // Without a temporary folder nothing counts as handed, so nothing is removed.
    if (!temp.ok())
        return {};
    const fs::path folder = fs::path(temp.value()).lexically_normal().parent_path();
    handed_files handed;
    if (directly_in(list, folder, "ss_"))
        handed.list = list;
    for (const std::string& file : files) {
        if (file.empty())
            continue;
        const fs::path run = fs::path(file).lexically_normal().parent_path();
        // One file outside a run folder, or in a second run folder, gives up the folder but keeps
        // the list.
        if (!directly_in(run, folder, "assist-") || (!handed.folder.empty() && run != handed.folder))
            return {handed.list, {}};
        handed.folder = run.string();
    }
    return handed;
}

void remove_handed_files(const handed_files& handed) {
    std::error_code ignored;  // what cannot go now is no reason to keep the person
    if (!handed.list.empty())
        fs::remove(handed.list, ignored);
    if (!handed.folder.empty())
        fs::remove_all(handed.folder, ignored);
}
