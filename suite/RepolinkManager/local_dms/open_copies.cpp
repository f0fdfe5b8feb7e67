/*
 * Tracks the cache copies of opened documents, keyed by the store an id was last selected in
 * together with the id. select() records that store, and every other method reaches a copy through
 * key_of(). So an id never selected has no copy: add() ignores it, and find(), reuse() and close()
 * see nothing. close() and close_all() forget an entry even when removing its file fails.
 */
#include "suite/RepolinkManager/local_dms/open_copies.h"

namespace local_dms {

void open_copies::select(const std::string& store, const std::string& id) {
    // Selecting again replaces the store, so later lookups use the new key. A copy under the old
    // key is then reached only by close_all().
    selected_[id] = store;
}

std::optional<std::string> open_copies::store_of(const std::string& id) const {
    const auto selected = selected_.find(id);
    if (selected == selected_.end())
        return std::nullopt;
    return selected->second;
}

std::optional<open_copies::copy_key> open_copies::key_of(const std::string& id) const {
    auto store = store_of(id);
    if (!store)
        return std::nullopt;
    return copy_key{std::move(*store), id};
}

open_copies::reuse_result open_copies::reuse(const std::string& id) {
    const auto key = key_of(id);
    const auto open = key ? copies_.find(*key) : copies_.end();
    if (open == copies_.end())
        return {};
    // A copy whose file is gone is removed and erased. A removal error is reported in dropped, not
    // returned as a failure.
    if (open->second.present())
        return {.serves = true, .dropped = std::nullopt};
    reuse_result stale;
    if (auto removed = open->second.remove(); !removed.ok())
        stale.dropped = removed.error();
    copies_.erase(open);
    return stale;
}

void open_copies::add(const std::string& id, cache_copy copy) {
    // An id with no selected store is ignored. A second add under the same key replaces the entry.
    if (const auto key = key_of(id))
        copies_.insert_or_assign(*key, std::move(copy));
}

const cache_copy* open_copies::find(const std::string& id) const {
    const auto key = key_of(id);
    const auto open = key ? copies_.find(*key) : copies_.end();
    // The pointer holds only until close(), close_all() or a stale reuse() erases the entry.
    return open == copies_.end() ? nullptr : &open->second;
}

store_result<void> open_copies::close(const std::string& id) {
    const auto key = key_of(id);
    const auto open = key ? copies_.find(*key) : copies_.end();
    if (open == copies_.end())
        return {};
    auto removed = open->second.remove();
    copies_.erase(open);
    return removed;
}

std::vector<store_error> open_copies::close_all() {
    std::vector<store_error> failures;
    // Every copy is tried even after a failure, all errors are collected, and the map is emptied
    // regardless.
    for (auto& [key, copy] : copies_) {
        if (auto removed = copy.remove(); !removed.ok())
            failures.push_back(removed.error());
    }
    copies_.clear();
    return failures;
}

}  // namespace local_dms
