#pragma once

// Files and folders that their process holds an flock() on for as long as
// it uses them: an upload's temporary file in content/, a cache copy's
// folder. The kernel drops the lock when the process dies, however it
// dies, so one found unlocked was left by a process that died.

#include <string>
#include <string_view>
#include <vector>

#include "suite/RepolinkManager/local_dms/store_error.h"

namespace local_dms {

// Takes the owner's lock on the entry just made and opened as `fd`, waiting
// while another process removes it as abandoned. False when that happened
// (the entry is gone; make another); `name` is for messages.
store_result<bool> hold_new_entry(int fd, const std::string& name);

// The names in the folder `folder_fd` that start with `prefix` and that no
// live process holds. Only reads; links are never followed.
std::vector<std::string> abandoned_entries(int folder_fd, std::string_view prefix);

// Removes the abandoned entries of abandoned_entries(), a folder with the
// files in it, each while holding its lock and only when the name still
// leads to the entry locked. What cannot be removed stays (a read-only
// store, a folder holding a folder) and is tried again next time.
void remove_abandoned_entries(int folder_fd, std::string_view prefix);

}  // namespace local_dms
