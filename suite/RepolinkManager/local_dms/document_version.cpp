/*
 * Checks a catalogue row before its name, extension and hash are used to build paths, and lists a
 * version's properties as name and value pairs. check_stored_version() tests each name part and
 * the joined file name with is_one_file_name(), and the hash with is_content_name(). It stops at
 * the first failure.
 */
#include "suite/RepolinkManager/local_dms/document_version.h"

#include "suite/RepolinkManager/local_dms/content_files.h"
#include "suite/RepolinkManager/local_dms/document_names.h"

namespace local_dms {

store_result<void> check_stored_version(const document_version& version) {
    // The row's bytes are not repeated: they may hold anything, terminal escapes too.
    const auto damaged = [&](const char* why) {
        // Only the id's text is quoted, never the faulty field.
        return store_error{failure_kind::corrupt, "catalogue row " + version.id.text() + " is damaged: " + why};
    };
    if (!is_one_file_name(version.name))
        return damaged("its name is not one file name");
    if (!version.extension.empty() && !is_one_file_name(version.extension))
        return damaged("its extension is not one file name");
    // Name and extension may each pass alone while "name.extension" exceeds 255 bytes, so the
    // joined name is tested too.
    if (!is_one_file_name(version.file_name()))
        return damaged("name.extension is not one file name");
    if (!is_content_name(version.sha256))
        return damaged("its sha256 is not 64 lower-case hex digits");
    return {};
}

// The "id" pair repeats library, number and version in the text() form.
std::vector<std::pair<std::string, std::string>> document_version::properties() const {
    return {
        {"name", name},
        {"extension", extension},
        {"doc_number", std::to_string(id.number)},
        {"version", std::to_string(id.version)},
        {"folder", folder},
        {"library", id.library},
        {"id", id.text()},
        {"customer", customer},
        {"author", author},
        {"created", created},
        {"related", related},
        {"size", std::to_string(size)},
        {"sha256", sha256},
    };
}

}  // namespace local_dms
