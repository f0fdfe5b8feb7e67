/*
 * Watches writer instances through a lock probe per instance in folder_. add opens a probe once
 * per instance, and any_alive drops the instances whose lock no other process holds.
 */
#include "tracyard/logger/instance_watch.h"

#include <iterator>

#include "tracyard/ring/ring_names.h"

namespace tracyard {

void instance_watch::add(std::uint32_t instance) {
    if (last_added_ == instance)
        return;
    if (!instances_.contains(instance)) {
        auto probe = platform::file_lock_probe::open(instance_lock_path(folder_, instance));
        if (!probe.ok())
            return;
        instances_.emplace(instance, std::move(probe.value()));
    }
    last_added_ = instance;
}

bool instance_watch::any_alive() {
    for (auto it = instances_.begin(); it != instances_.end();)
        it = it->second.held_by_other() ? std::next(it) : instances_.erase(it);
    // This clears the shortcut so a dropped instance can be probed again.
    last_added_.reset();
    return !instances_.empty();
}

}  // namespace tracyard
