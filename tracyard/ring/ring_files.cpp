/*
 * Maps the files of one ring, named after its identifier, in a fixed order: the header, then the
 * ring, then the two event words. It returns the first failure. create() and open() differ only in
 * whether missing files are made. The logger calls reset() before serving anything. remove()
 * unlinks the four names while the mappings live on.
 */
#include "tracyard/ring/ring_files.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "tracyard/ring/ring_layout.h"
#include "tracyard/ring/ring_names.h"

namespace tracyard {
namespace {

using platform::mapped_region;

// A new event starts signalled, as a manual-reset event created set; an
// existing one keeps its state.
platform::result<mapped_region> map_event(const std::string& path, mapped_region::mode how) {
    auto event = mapped_region::open(path, event_size, how);
    // Only a mapping this call created is set; an event found in place keeps its word.
    if (event.ok() && event.value().created())
        word_at(event.value().data(), 0).store(event_signalled);
    return event;
}

}  // namespace

platform::result<ring_files> ring_files::map(const std::string& folder, const std::string& ring_id,
                                             mapped_region::mode how) {
    auto header = mapped_region::open(object_path(folder, header_prefix, ring_id), header_size, how);
    if (!header.ok())
        return header.error();
    auto ring = mapped_region::open(object_path(folder, ring_prefix, ring_id), ring_size, how);
    if (!ring.ok())
        return ring.error();
    auto saving = map_event(object_path(folder, saving_event_prefix, ring_id), how);
    if (!saving.ok())
        return saving.error();
    auto saved = map_event(object_path(folder, saved_event_prefix, ring_id), how);
    if (!saved.ok())
        return saved.error();
    return ring_files(folder, ring_id, std::move(header.value()), std::move(ring.value()), std::move(saving.value()),
                      std::move(saved.value()));
}

platform::result<ring_files> ring_files::create(const std::string& folder, const std::string& ring_id) {
    return map(folder, ring_id, mapped_region::mode::create_or_open);
}

platform::result<ring_files> ring_files::open(const std::string& folder, const std::string& ring_id) {
    return map(folder, ring_id, mapped_region::mode::open_existing);
}

void ring_files::reset() const {
    std::memset(header(), 0, header_size);
    std::memset(ring(), 0, ring_size);
    // Written after the zeroing, which would otherwise clear it.
    word_at(header(), ring_size_offset).store(ring_size);
}

void ring_files::remove() const {
    // The result of std::remove is ignored, so a missing file is skipped and the rest are still
    // tried.
    for (std::string_view prefix : {header_prefix, ring_prefix, saving_event_prefix, saved_event_prefix})
        std::remove(object_path(folder_, prefix, ring_id_).c_str());
}

}  // namespace tracyard
