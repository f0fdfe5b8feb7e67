#pragma once

// A local document library ("LocalDMS"): a store folder holding
// catalogue.db (the catalogue, SQLite in WAL mode) and content/ (one file
// per distinct content, named by its SHA-256). Any number of processes may
// use one store at once; every change is one transaction, recorded only
// after its content is safely on the disk.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/filelock/folder_lock.h"
#include "suite/RepolinkManager/local_dms/catalogue.h"
#include "suite/RepolinkManager/local_dms/document_names.h"
#include "suite/RepolinkManager/local_dms/document_version.h"
#include "suite/RepolinkManager/local_dms/store_error.h"

namespace local_dms {

// The file a new document or version is made from, and what it is called
// and where it is filed.
struct upload {
    std::string file;  // read, never changed
    document_name name;
    std::string folder;
};

class store {
public:
    // Makes `folder` (and missing parents) a store; an existing store keeps
    // its data. New folders are never writable by others. A store that
    // check_store_trust() refuses is access_denied.
    static store_result<void> init(const std::string& folder);

    // Opens the store in `folder`. not_found when there is no such folder
    // or it holds no catalogue.db; access_denied for a store that
    // check_store_trust() refuses. A store this user may only read opens
    // for reading: adding to it is access_denied.
    static store_result<store> open(const std::string& folder);

    const std::string& folder() const { return folder_; }

    // The version `id` names (the latest when it has no version part).
    store_result<document_version> find(const document_id& id) const;

    // Every version in `library` ("" for all), by library, number, version.
    store_result<std::vector<document_version>> list(const std::string& library) const;

    // True when nothing can be added (permissions, a read-only disk).
    bool read_only() const { return catalogue_->read_only(); }

    // Stores `content` as a new document, numbered next in `library`, for
    // `customer`, related to `related` when set. The library must exist
    // unless `create_library`.
    store_result<document_id> add_document(const std::string& library, const upload& content,
                                           const std::string& customer, const std::optional<document_id>& related,
                                           bool create_library);

    // Stores `content` as the next version of `document`'s document (the
    // version `document` names must exist); an empty folder keeps the one
    // of its latest version.
    store_result<document_id> add_version(const document_id& document, const upload& content);

    // Copies the content of `version` to the open file `fd`, checking that
    // it is intact on the way.
    store_result<void> copy_content(const document_version& version, int fd, const std::string& fd_name) const;

    // The content folder and the catalogue, for the consistency check.
    std::string content_folder() const { return folder_ + "/content"; }
    const catalogue& records() const { return *catalogue_; }

private:
    store(std::string folder, std::unique_ptr<catalogue> records)
        : folder_(std::move(folder)), catalogue_(std::move(records)) {}
    store_result<void> check_upload(const upload& content) const;
    store_error named_here(store_error error) const;
    // The content placed in the content folder, and the lock that keeps it
    // there until the caller has committed its row.
    struct placed_content {
        version_fields fields;
        platform::folder_lock hold;
    };
    store_result<placed_content> place_content(const upload& content) const;

    std::string folder_;
    std::unique_ptr<catalogue> catalogue_;
};

}  // namespace local_dms
