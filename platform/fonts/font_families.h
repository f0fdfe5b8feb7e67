#pragma once

#include <set>
#include <string>

#include "platform/result/result.h"

namespace platform {

// The families of every font the system's font configuration offers, by
// each family's every name ("DejaVu Sans", "Liberation Serif", ...), as
// programs that draw text find them. FONTCONFIG_FILE and the other
// fontconfig variables apply.
result<std::set<std::string>> installed_font_families();

}  // namespace platform
