#pragma once

#include <string>

#include "platform/result/result.h"

namespace platform {

// The full path of the running program file (/proc/self/exe resolved),
// e.g. "/opt/zentrik/bin/ZeltGateWay".
result<std::string> program_path();

// The folder that holds the running program file, without a trailing "/",
// e.g. "/opt/zentrik/bin". Files installed "beside the program" live here.
result<std::string> program_folder();

}  // namespace platform
