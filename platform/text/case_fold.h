#pragma once

#include <string_view>

namespace platform {

// True when both UTF-16 strings are the same without regard to letter case,
// the way names and paths compare on the original platform ("Files" equals
// "FILES", "/Opt/App" equals "/opt/app"). Compares code point by code point
// after simple Unicode case folding; a lone surrogate compares as itself.
bool equal_ignoring_case(std::u16string_view a, std::u16string_view b);

}  // namespace platform
