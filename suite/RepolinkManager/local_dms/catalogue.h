#pragma once

// The store's catalogue: libraries, documents and their versions in one
// SQLite file (WAL). Every change is one write transaction, so a change is
// either wholly there or not at all, whenever the process dies.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sqlite/sqlite_db.h"
#include "suite/RepolinkManager/local_dms/document_names.h"
#include "suite/RepolinkManager/local_dms/document_version.h"
#include "suite/RepolinkManager/local_dms/store_error.h"

namespace local_dms {

// What a new version records besides its place: name, where it is filed,
// who made it when, and the content file it stands for.
struct version_fields {
    document_name name;
    std::string folder;
    std::string author;
    std::string created;
    int64_t size = 0;
    std::string sha256;
};

class catalogue {
public:
    // Makes the catalogue file with its tables where it is missing; an
    // existing catalogue keeps its data.
    static store_result<void> create(const std::string& file);

    // Opens an existing catalogue, for reading only when this user may not
    // write it. A missing file is not_found; a file that is not a catalogue
    // (or a damaged one) is corrupt.
    static store_result<std::unique_ptr<catalogue>> open(const std::string& file);

    // True when changes cannot be written (permissions, a read-only disk).
    bool read_only() const { return db_->read_only(); }

    // The version `id` names, or the latest one when it has no version.
    // A row that check_stored_version() refuses is corrupt.
    store_result<document_version> find(const document_id& id) const;

    // Every version of every document in `library` ("" for all libraries),
    // by library, number and version; corrupt when one row is refused.
    store_result<std::vector<document_version>> list(const std::string& library) const;

    // As list(), but every row as stored, unchecked: for the consistency
    // check, which names each damaged row. Nothing read here may become a
    // path before check_stored_version() passed it.
    store_result<std::vector<document_version>> rows(const std::string& library) const;

    // A new document numbered next in `library` (from 1000), version 1.
    // A missing library is made when `create_library`, else not_found;
    // `related`, when set, must name a stored version (the latest when it
    // has none) and is recorded as its full id.
    store_result<document_id> add_document(const std::string& library, bool create_library, const std::string& customer,
                                           const std::optional<document_id>& related, const version_fields& fields);

    // The next version of the document `document` names; the version it
    // names (the latest when it has none) must exist. An empty folder keeps
    // the latest version's.
    store_result<document_id> add_version(const document_id& document, const version_fields& fields);

    // The names (SHA-256) of the content files that some version uses.
    store_result<std::set<std::string>> used_contents() const;

    // not_found when there is no library called `library`.
    store_result<void> check_library(const std::string& library) const;

    // SQLite's own look at the file: empty when it finds nothing wrong.
    store_result<std::vector<std::string>> integrity_problems() const;

private:
    explicit catalogue(std::unique_ptr<platform::sqlite_db> db) : db_(std::move(db)) {}
    store_result<int64_t> next_number(const std::string& library, bool create_library);
    store_result<void> insert_version(const document_id& id, const version_fields& fields);

    std::unique_ptr<platform::sqlite_db> db_;
};

}  // namespace local_dms
