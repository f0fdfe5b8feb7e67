#include "suite/conversion/temp_space.h"

#include <cstdint>

#include "platform/filesystem/filesystem.h"
#include "platform/folder/private_folder.h"

namespace {

// A fresh profile takes about 3 MiB, an office's start writes a few more;
// below this the start cannot be expected to succeed.
constexpr uint64_t office_room = 16 << 20;

}  // namespace

std::string temp_space_shortage() {
    const auto temp = platform::user_temp_folder();
    if (!temp.ok())
        return {};
    const auto room = platform::free_bytes(temp.value());
    if (!room.ok() || room.value() >= office_room)
        return {};
    std::string folder = temp.value();
    if (folder.size() > 1 && folder.ends_with('/'))
        folder.pop_back();
    return "no space left in the temporary folder " + folder + "; free some space there and try again";
}
