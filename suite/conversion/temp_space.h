#pragma once

#include <string>

// An office started without room in the temporary folder for its profile
// and its PDF ends with a status that says nothing of it (soffice: 77), a
// worker of the resident converter likewise. After such a failure this
// names the cause: "no space left in the temporary folder FOLDER" and the
// next step, when the file system of the per-user temporary folder has
// less room left than an office's start needs; else "".
std::string temp_space_shortage();
