/*
 * Builds the file paths of a ring's shared objects and of its instance locks from fixed prefixes
 * and hexadecimal numbers.
 */
#include "tracyard/ring/ring_names.h"

#include <cstdio>

namespace tracyard {

std::string object_path(const std::string& folder, std::string_view prefix, std::string_view ring_id) {
    constexpr std::size_t max_name = 255;
    std::string name;
    name.reserve(prefix.size() + 1 + ring_id.size());
    name.append(prefix).append("_").append(ring_id);
    if (name.size() > max_name)
        name.resize(max_name);
    return folder + "/" + name;
}

std::string instance_lock_path(const std::string& folder, std::uint32_t instance) {
    char name[48];
    // %4.4X pads to at least four digits: instance 31 gives 001F.
    std::snprintf(name, sizeof name, "Wmt_ZovLog_InstanceLock_%4.4X", static_cast<unsigned>(instance));
    return folder + "/" + name;
}

std::string ring_id_of(std::uint32_t instance) {
    char id[16];
    // No padding here: 31 gives 1F.
    std::snprintf(id, sizeof id, "%X", static_cast<unsigned>(instance));
    return id;
}

}  // namespace tracyard
