#pragma once

#include <string>

#include "platform/result/result.h"

namespace platform {

// The folder of the system's own unit files: ZENTRIK_UNIT_DIR when set (tests
// and portable installs), else /etc/systemd/system.
std::string unit_folder();

// Succeeds when the unit folder is a folder this process may create files in.
result<void> check_unit_folder();

// Creates the unit file `file_name` in the unit folder with `text`, readable
// by all. Fails with EEXIST when it is there already; never follows or
// replaces an existing file.
result<void> create_unit_file(const std::string& file_name, const std::string& text);

bool unit_file_exists(const std::string& file_name);

result<void> remove_unit_file(const std::string& file_name);

}  // namespace platform
