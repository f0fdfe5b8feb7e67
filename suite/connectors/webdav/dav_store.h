#pragma once

// A document store on a WebDAV server, laid out so that any server
// serves it with plain WebDAV:
//   BASE/LIBRARY/NUMBER/VERSION/NAME.EXT
// Numbers (from 1000) and versions (from 1) are taken by MKCOL, which only
// one client can win. A version collection carries the dead properties
// complete, customer, author, folder, related, created and sha256 in the
// namespace "urn:zentrik:dms"; it counts only once "complete" is "1", so a
// reader never sees half a version. Any number of processes on any number
// of computers may write at once.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "suite/RepolinkManager/local_dms/document_version.h"
#include "suite/RepolinkManager/local_dms/store.h"
#include "suite/connectors/webdav/collection_url.h"
#include "suite/connectors/webdav/dav_client.h"
#include "suite/connectors/webdav/dav_error.h"
#include "suite/connectors/webdav/dav_xml.h"

namespace webdav {

struct dav_check_report {
    int64_t versions = 0;                 // complete versions looked at
    int64_t content_files = 0;            // files read and hashed
    std::vector<std::string> unfinished;  // ids of versions never completed (removed by a later writer)
    std::vector<std::string> problems;    // one line each; empty: the store is sound
};

class dav_store {
public:
    // Makes the collection `url` (its parent must exist); an existing one
    // is kept with what it holds.
    static dav_result<void> init(std::string_view url);

    // The store at `url`; not_found when there is no such collection.
    // Its requests end once `*cancelled` turns true (dav_client::stop_when).
    static dav_result<dav_store> open(std::string_view url, const std::atomic<bool>* cancelled = nullptr);

    // The store at `url` without asking the server: a missing collection
    // shows in the first request, which then says what is missing.
    static dav_result<dav_store> reach(std::string_view url, const std::atomic<bool>* cancelled = nullptr);

    const collection_url& address() const { return base_; }

    // The connection, for bounds set from outside (a shared deadline).
    dav_client& client() { return client_; }

    // The version `id` names (the latest complete one when it has no
    // version part).
    dav_result<local_dms::document_version> find(const local_dms::document_id& id);

    // Every complete version in `library` ("" for all), by library,
    // number, version.
    dav_result<std::vector<local_dms::document_version>> list(const std::string& library);

    // Stores `content` as a new document, numbered next in `library`, for
    // `customer`, related to `related` when set. The library must exist
    // unless `create_library`.
    dav_result<local_dms::document_id> add_document(const std::string& library, const local_dms::upload& content,
                                                    const std::string& customer,
                                                    const std::optional<local_dms::document_id>& related,
                                                    bool create_library);

    // Stores `content` as the next version of `document`'s document (the
    // version `document` names must exist). It keeps the document's
    // customer; an empty folder keeps the one of its latest version.
    dav_result<local_dms::document_id> add_version(const local_dms::document_id& document,
                                                   const local_dms::upload& content);

    // Writes the content of `version` to the open file `fd`, checking its
    // SHA-256 on the way (corrupt when it differs).
    dav_result<void> copy_content(const local_dms::document_version& version, int fd);

    // Reads everything: each complete version's file present and matching
    // its hash; versions never completed are named, not counted as damage.
    dav_result<dav_check_report> check();

private:
    struct version_entry;
    // A PROPFIND's resources and the server's clock when it answered.
    struct dated_listing {
        std::vector<dav_resource> resources;
        std::optional<time_t> date;
    };
    // What a library's Depth-1 listing shows.
    struct library_listing {
        std::vector<int64_t> numbers;  // ascending
        std::optional<time_t> now;     // the server's clock
        std::optional<time_t> swept;   // the last sweep for unfinished versions
    };

    dav_store(collection_url base, dav_client client) : base_(std::move(base)), client_(std::move(client)) {}

    std::string url_of(const std::vector<std::string>& segments, bool collection) const;
    dav_result<std::vector<dav_resource>> propfind(const std::string& url, int depth);
    dav_result<dated_listing> listing(const std::string& url, int depth);
    dav_result<library_listing> list_library(const std::string& library);
    dav_result<std::vector<std::string>> libraries();
    // Calls `visit` for every version collection of `libraries`, by
    // library, number and version; stops at the first failure.
    using version_visitor =
        std::function<dav_result<void>(const std::string& library, int64_t number, const version_entry& entry)>;
    dav_result<void> walk(const std::vector<std::string>& libraries, const version_visitor& visit);
    dav_result<std::vector<int64_t>> numbers_in(const std::string& library);
    dav_result<void> check_version(const std::string& library, int64_t number, const version_entry& entry,
                                   dav_check_report& report);
    dav_result<std::vector<std::string>> child_names(const std::string& url, bool collections);
    dav_result<bool> make_collection(const std::string& url);
    dav_result<int64_t> take_next(const std::string& parent, int64_t first, const std::vector<int64_t>& taken);
    dav_result<std::vector<version_entry>> versions_of(const std::string& library, int64_t number);
    static const version_entry* chosen_entry(const std::vector<version_entry>& versions,
                                             const local_dms::document_id& id);
    dav_result<int64_t> latest_version(const local_dms::document_id& id);
    dav_error missing(const local_dms::document_id& id);
    dav_result<local_dms::document_version> complete_version(const std::string& library, int64_t number,
                                                             int64_t version);
    dav_result<void> sweep_unfinished(const std::string& library, const library_listing& listed);
    std::string author() const;
    dav_result<local_dms::document_id> write_version(const std::string& library, int64_t number,
                                                     const std::vector<int64_t>& versions, int fd, int64_t size,
                                                     const local_dms::document_name& name,
                                                     std::vector<std::pair<std::string, std::string>> properties);

    collection_url base_;
    dav_client client_;
    std::set<std::string> swept_;  // libraries already cleared of stale unfinished versions
};

}  // namespace webdav
