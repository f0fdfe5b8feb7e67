#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "suite/RepolinkManager/local_dms/document_id.h"
#include "suite/RepolinkManager/local_dms/store_error.h"

namespace local_dms {

// One stored version of a document, as the catalogue holds it.
struct document_version {
    document_id id;  // with its version number
    std::string name;
    std::string extension;  // without the dot; may be empty
    std::string folder;
    std::string customer;  // the document's, the same for all its versions
    std::string author;
    std::string created;  // UTC, "2024-05-01T09:30:00Z"
    std::string related;  // id of the version it relates to, or ""
    int64_t size = 0;
    std::string sha256;  // of the content, lower-case hex

    // "name.extension", or the name alone when there is no extension.
    std::string file_name() const { return extension.empty() ? name : name + "." + extension; }

    // The properties a connector's GetProperties gives for this version, in
    // order: name, extension, doc_number, version, folder, library, id,
    // customer, author, created, related, size, sha256.
    std::vector<std::pair<std::string, std::string>> properties() const;
};

// Whether a row read back from a catalogue can be used: the name (and the
// extension, when there is one) one path component each: no "/" or NUL,
// not "." or "..", at most 255 bytes, also as "name.extension"; the
// sha256 64 lower-case hex digits. A catalogue is a file anyone who could
// write the store may have edited, so these become paths only after this.
// A row that fails is corrupt, its id named.
store_result<void> check_stored_version(const document_version& version);

}  // namespace local_dms
