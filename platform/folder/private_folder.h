#pragma once

#include <string>

#include "platform/result/result.h"

namespace platform {

// Makes `path` a folder that only this user can enter (created with mode
// 0700; missing parents are made as mkdir -p would). An existing folder is
// accepted only when it is a real folder, not a link, and owned by this
// user: otherwise another user could read or plant what we put there. A
// folder of ours with other permissions is set back to 0700.
result<void> make_private_folder(const std::string& path);

// The per-user temporary folder, "${TMPDIR:-/tmp}/zentrik-<uid>/" (with
// its "/" at the end), made private by make_private_folder on every call.
// What the original platform calls the system's temporary folder: names
// such as Report.pdf put there can be neither planted nor read by another
// user. Callers that need a folder of their own for one run make it
// inside (make_private_folder, or mkdtemp).
// Another user may have taken that name first (a folder of theirs, a link,
// a file): it is then never used, and the folder is
// "$XDG_RUNTIME_DIR/zentrik/" when there is a runtime folder, else one
// made with mkdtemp beside the taken name ("zentrik-<uid>-XXXXXX"), the
// same for the rest of the process. The notice says why, once per process.
result<std::string> user_temp_folder();

// Where user_temp_folder says why it does not use its usual folder (one
// line naming the folder, what is wrong with it and the folder used
// instead): a program's diagnostics log. Without one the line is dropped,
// as a program's standard error may carry its own messages.
void set_temp_folder_notice(void (*notice)(const std::string& line));

}  // namespace platform
