#pragma once

#include <string_view>

namespace platform {

// True when both UTF-16 strings are the same without regard to letter case,
// the way the original platform compares names and paths ("Files" equals
// "FILES", "/Opt/App" equals "/opt/app"): unit by unit, each upper-cased by
// the Unicode simple mapping. Surrogates, and so letters outside the BMP,
// compare as they are.
bool equal_ignoring_case(std::u16string_view a, std::u16string_view b);

}  // namespace platform
