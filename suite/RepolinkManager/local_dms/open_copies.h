#pragma once

// The cache copies a document connector has open, for the entries that
// name a document by its internal id alone. Two stores may hold the same
// id, so a copy belongs to its store and id, and an id means the store it
// was last selected in. A copy found removed or replaced behind our back
// no longer serves: it is dropped so that the next open makes it anew.
// The connector makes the copies and turns every failure handed back here
// into its own report.
//
//   copies.select("/srv/dms", "DB!1000.1");               // SelectDocItem
//   const auto folder = copies.store_of("DB!1000.1");     // DocOpen
//   const auto reused = copies.reuse("DB!1000.1");
//   if (reused.dropped) log it;
//   if (!reused.serves) copies.add("DB!1000.1", <a new cache_copy from *folder>);
//   copies.find("DB!1000.1")->path();                     // GetLocalFileName
//   copies.close("DB!1000.1");                            // CloseDocument
//   for (const auto& failure : copies.close_all()) log it;  // the connector's end
//
// Used from one thread.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "suite/RepolinkManager/local_dms/cache_copy.h"
#include "suite/RepolinkManager/local_dms/store_error.h"

namespace local_dms {

class open_copies {
public:
    // What an open of an id finds already there.
    struct reuse_result {
        bool serves = false;                 // its copy is still there as made: open again
        std::optional<store_error> dropped;  // removing a copy gone stale failed (it is dropped all the same)
    };

    // `id` now means the one in `store` (a store folder or server address).
    void select(const std::string& store, const std::string& id);

    // The store `id` was last selected in; nothing when it was not selected.
    std::optional<std::string> store_of(const std::string& id) const;

    // Whether the copy of `id` (in the store it was last selected in) can
    // serve another open. A copy no longer there as made is removed and
    // forgotten, so that add() makes it anew.
    reuse_result reuse(const std::string& id);

    // Keeps `copy` as the open copy of `id` in the store it was last
    // selected in, replacing one kept before. A copy of an id never
    // selected has no place: it is removed at once.
    void add(const std::string& id, cache_copy copy);

    // The open copy of `id`; nullptr when it is not open.
    const cache_copy* find(const std::string& id) const;

    // Removes and forgets the copy of `id`. An id without one (never
    // selected, never opened, already closed) is no error.
    store_result<void> close(const std::string& id);

    // Removes and forgets every copy; the failures, one per copy that
    // could not be removed.
    std::vector<store_error> close_all();

private:
    using copy_key = std::pair<std::string, std::string>;  // store, internal id

    std::optional<copy_key> key_of(const std::string& id) const;

    std::map<std::string, std::string> selected_;  // internal id -> store it was last selected in
    std::map<copy_key, cache_copy> copies_;
};

}  // namespace local_dms
