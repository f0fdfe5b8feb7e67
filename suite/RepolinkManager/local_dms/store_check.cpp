/*
 * Verifies a store without changing it. check_store runs SQLite's integrity check, reads every
 * catalogue row, hashes every content file and lists leftovers, then matches rows against the
 * hashes: each row needs a present file of its recorded size, and files no row uses are counted,
 * not reported as problems. Problems gather in the report; an error is returned only when a step
 * of the check itself cannot run.
 */
#include "suite/RepolinkManager/local_dms/store_check.h"

#include <fcntl.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/fd/unique_fd.h"
#include "suite/RepolinkManager/local_dms/abandoned_entries.h"
#include "suite/RepolinkManager/local_dms/cache_copy.h"
#include "suite/RepolinkManager/local_dms/content_files.h"

namespace local_dms {
namespace {

// Hashes every file of the content folder; what is not a content file
// becomes a problem. Upload files are list_leftovers' business.
store_result<std::map<std::string, stored_content>> hash_content_folder(const std::string& folder,
                                                                        check_report& report) {
    std::map<std::string, stored_content> hashed;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return from_sys({"opendir(" + folder + ")", error.value(), {}});
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        // Such a file is left to list_leftovers.
        if (name.starts_with(upload_prefix))
            continue;  // listed by list_leftovers when its upload died
        // A file that is not a regular file with a content name is reported and not hashed.
        if (!is_content_name(name) || !entry.is_regular_file(error)) {
            report.problems.push_back("content/" + name + ": not a content file");
            continue;
        }
        // A file that cannot be hashed is reported and not counted as hashed.
        auto content = hash_content_file(entry.path().string());
        if (!content.ok()) {
            report.problems.push_back(content.error().text);
            continue;
        }
        ++report.content_files;
        if (content.value().sha256 != name)
            report.problems.push_back("content/" + name + ": its bytes have the SHA-256 " + content.value().sha256);
        // Kept under its name even when its bytes hash differently, so rows naming it are not also
        // reported missing; the mismatch is reported once above.
        hashed.emplace(name, content.value());
    }
    return hashed;
}

void list_leftovers(const std::string& content_folder, check_report& report) {
    const platform::unique_fd folder(::open(content_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // When the content folder cannot be opened, upload leftovers are not listed, but cache folders
    // still are.
    if (folder.valid()) {
        for (const std::string& name : abandoned_entries(folder.get(), upload_prefix))
            report.leftovers.push_back("content/" + name + ": the file of an upload that died");
    }
    for (const std::string& path : abandoned_cache_folders())
        report.leftovers.push_back(path + ": the copy of a document opened by a process that died");
}

}  // namespace

store_result<check_report> check_store(const store& opened) {
    check_report report;
    auto sqlite_problems = opened.records().integrity_problems();
    if (!sqlite_problems.ok())
        return sqlite_problems.error();
    for (const std::string& problem : sqlite_problems.value())
        report.problems.push_back("catalogue.db: " + problem);

    auto versions = opened.records().rows("");
    if (!versions.ok())
        return versions.error();
    auto hashed = hash_content_folder(opened.content_folder(), report);
    if (!hashed.ok())
        return hashed.error();
    list_leftovers(opened.content_folder(), report);

    std::set<std::string> used;
    for (const document_version& version : versions.value()) {
        ++report.versions;
        // Recorded before the row's own check, so the content of an unusable row is not counted as
        // unused.
        used.insert(version.sha256);
        if (auto usable = check_stored_version(version); !usable.ok()) {
            report.problems.push_back(usable.error().text);
            continue;
        }
        const std::string id = version.id.text();
        const auto found = hashed.value().find(version.sha256);
        // A missing file and a wrong size are each one problem; the hash was compared while
        // hashing.
        if (found == hashed.value().end())
            report.problems.push_back(id + ": content " + version.sha256 + " is missing");
        else if (found->second.size != version.size)
            report.problems.push_back(id + ": content " + version.sha256 + " has " +
                                      std::to_string(found->second.size) + " bytes, recorded " +
                                      std::to_string(version.size));
    }
    // For example two unused files of 10 and 20 bytes give 2 files and 30 bytes.
    for (const auto& [name, content] : hashed.value()) {
        if (!used.contains(name)) {
            ++report.unused_content_files;
            report.unused_content_bytes += content.size;
        }
    }
    return report;
}

}  // namespace local_dms
