#pragma once

#include <string>

#include "platform/result/result.h"
#include "platform/shm/mapped_region.h"

namespace tracyard {

// The mapped files of one ring in the trace folder: the 256-byte header,
// the 1 MiB data ring and the two 4-byte event words.
class ring_files {
public:
    // The logger's side: creates what is missing (events signalled) and
    // opens what exists, leaving contents as found.
    static platform::result<ring_files> create(const std::string& folder, const std::string& ring_id);
    // A writer's side: every file must exist already.
    static platform::result<ring_files> open(const std::string& folder, const std::string& ring_id);

    unsigned char* header() const { return header_.data(); }
    unsigned char* ring() const { return ring_.data(); }

    // True once the header's or the ring's file was found cut short under
    // its mapping: what was read from it since may be zeros, not rows.
    bool lost() const { return header_.lost() || ring_.lost(); }

    // Zeroes the whole header and ring and sets ring_size: the logger does
    // this once, before it serves any message.
    void reset() const;

    // Removes the four files; the mappings stay valid until this object dies.
    void remove() const;

private:
    ring_files(std::string folder, std::string ring_id, platform::mapped_region header, platform::mapped_region ring,
               platform::mapped_region saving, platform::mapped_region saved)
        : folder_(std::move(folder)),
          ring_id_(std::move(ring_id)),
          header_(std::move(header)),
          ring_(std::move(ring)),
          saving_(std::move(saving)),
          saved_(std::move(saved)) {}

    static platform::result<ring_files> map(const std::string& folder, const std::string& ring_id,
                                            platform::mapped_region::mode how);

    std::string folder_;
    std::string ring_id_;
    platform::mapped_region header_;
    platform::mapped_region ring_;
    platform::mapped_region saving_;
    platform::mapped_region saved_;
};

}  // namespace tracyard
