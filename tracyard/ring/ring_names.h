#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Paths of the shared objects of one ring. They are files in the trace
// folder, named exactly like the named objects the writers expect.
namespace tracyard {

inline constexpr std::string_view header_prefix = "Wmt_ZovLog_HeaderMMF";
inline constexpr std::string_view ring_prefix = "Wmt_ZovLog_DataMMF";
inline constexpr std::string_view saving_event_prefix = "Wmt_ZovLog_SavingLock";
inline constexpr std::string_view saved_event_prefix = "Wmt_ZovLog_SavedLock";
inline constexpr std::string_view window_prefix = "Wmt_ZovLog_HiddenWindow";

// The file in `folder` named prefix + "_" + ring identifier, the name cut
// to 255 characters.
std::string object_path(const std::string& folder, std::string_view prefix, std::string_view ring_id);

// The file in `folder` named "Wmt_ZovLog_InstanceLock_" + at least four
// upper-case hexadecimal digits.
std::string instance_lock_path(const std::string& folder, std::uint32_t instance);

// The ring identifier under which a first writer of this instance number
// starts the logger: its upper-case hexadecimal digits.
std::string ring_id_of(std::uint32_t instance);

}  // namespace tracyard
